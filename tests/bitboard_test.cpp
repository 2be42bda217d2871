// The bit tricks every kernel relies on, at the ends of the range of boards.
#include "bitboard.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Bitboard, OnLastRowExactlyWhenOneColumnOfTheBoardIsLeft) {
  struct Case {
    const char* name;
    int n;
    Mask occupied;  // of the board's columns
    bool expected;
  };
  const Mask all = ~Mask{0};
  const Case cases[] = {
      {"N = 4, three queens", 4, 0b1011, true},
      {"N = 4, two queens", 4, 0b0011, false},
      {"N = 4, none", 4, 0, false},
      {"N = 63, all but the first column", 63, board_mask(63) & ~Mask{1}, true},
      {"N = 63, all but the last column", 63, board_mask(63) >> 1, true},
      {"N = 63, all but two columns", 63, board_mask(63) & ~(Mask{1} << 31) & ~Mask{1}, false},
      {"N = 63, none", 63, 0, false},
      {"N = 63, every column", 63, board_mask(63), true},
      {"N = 62, all but the last column", 62, board_mask(61), true},
      {"N = 62, all but the last two columns", 62, board_mask(60), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(on_last_row(c.occupied | (all & ~board_mask(c.n))), c.expected) << c.name;
  }
}

TEST(Bitboard, LowestBitAtEitherEnd) {
  struct Case {
    Mask set;
    Mask expected;
  };
  for (const Case c :
       {Case{1, 1}, Case{0b1100, 0b100}, Case{Mask{1} << 63, Mask{1} << 63}, Case{~Mask{0}, 1},
        Case{board_mask(63) & ~board_mask(62), Mask{1} << 62}, Case{0, 0}}) {
    EXPECT_EQ(lowest_bit(c.set), c.expected) << c.set;
  }
}

// Against the children themselves, on random nodes of boards from 4 to 63 and at the ends of
// the board, where the shifts lose bits.
TEST(Bitboard, BranchingColumnsAreTheChildrenWithAnOpenColumn) {
  std::mt19937_64 random(63);
  for (int n = 4; n <= 63; ++n) {
    const Mask outside = ~board_mask(n);
    for (int trial = 0; trial < 3000; ++trial) {
      // Sparse and dense attacks alike, so that nodes with a few open squares are common.
      const int density = trial % 4;
      Mask fields[3];
      for (Mask& field : fields) {
        field = random();
        for (int i = 0; i < density; ++i) field |= random();
      }
      const Node node{fields[0] | outside, fields[1], fields[2]};
      const Mask open = open_columns(node, ~Mask{0});
      Mask branching = 0;
      for (Mask rest = open; rest != 0; rest &= rest - 1) {
        const Mask bit = lowest_bit(rest);
        if (open_columns(child_of(node, bit), ~Mask{0}) != 0) branching |= bit;
      }
      ASSERT_EQ(branching_columns(open, open_for_grandchildren(node)), branching)
          << "N = " << n << ", node " << node.occupied << " " << node.rising << " " << node.falling;
    }
  }
}

}  // namespace
