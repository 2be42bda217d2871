#include <gtest/gtest.h>

#include "board.h"
#include "search.h"

TEST(IsAttacked, QueenInTheLowerLeftCornerOfAnEightBoard) {
  board = Board{};
  board[0][0] = 1;
  struct Case {
    int row, column;
    bool attacked;
  };
  const Case cases[] = {
      {1, 0, true},   // same column
      {1, 1, true},   // diagonal
      {1, 2, false},  // a knight's move away
      {7, 7, true},   // diagonal, seven rows and columns apart
      {0, 0, false},  // row 0 has no earlier rows
      {0, 5, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_attacked(8, c.row, c.column), c.attacked) << c.row << "," << c.column;
  }
}

TEST(IsAttacked, SeesTheOtherDiagonalAndOnlyCellsHoldingExactlyOne) {
  board = Board{};
  board[0][5] = 1;
  EXPECT_TRUE(is_attacked(8, 3, 2));  // up and to the left
  board[0][5] = 2;                    // not a queen
  EXPECT_FALSE(is_attacked(8, 3, 2));
  board = Board{};
}
