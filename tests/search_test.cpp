#include "search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board.h"
#include "placement_stack.h"
#include "search_state.h"
#include "support/capture_stdout.h"
#include "support/trace_switch.h"

namespace {

// Checks what a finished search leaves: one queen per row at the given 1-based columns, nothing
// else anywhere on the board, and the stack holding the same queens in row order.
void expect_solution_left(int n, const std::vector<int>& columns) {
  // Checked first because columns[row] is read below for every row under n. A failed ASSERT leaves
  // only this helper; the calling test goes on.
  ASSERT_EQ(static_cast<int>(columns.size()), n);
  EXPECT_EQ(queens_placed, n);
  ASSERT_EQ(placement_stack.count(), n);
  for (int row = 0; row < kMaxBoardSize; ++row) {
    for (int column = 0; column < kMaxBoardSize; ++column) {
      // The test of row comes first, so columns is not indexed past its end on the rows above n.
      // Columns are 1-based here and 0-based on the board: 2 means index 1.
      const bool queen = row < n && column == columns[row] - 1;
      ASSERT_EQ(board[row][column], queen ? 1 : 0) << "cell " << row << "," << column;
    }
  }
  for (int row = 0; row < n; ++row) {
    EXPECT_EQ(placement_stack.at(row).row, row);
    EXPECT_EQ(placement_stack.at(row).column, columns[row] - 1);
  }
}

struct Solved {
  int n;
  std::int64_t moves;
  std::vector<int> columns;
};

// Other tests pick entries by position: 0 is N = 4, 1 is N = 5 and 4 is N = 8, so new sizes belong
// at the end.
const Solved kSolved[] = {
    {4, 30, {2, 4, 1, 3}},
    {5, 15, {1, 3, 5, 2, 4}},
    {6, 196, {2, 4, 6, 1, 3, 5}},
    {7, 44, {1, 3, 5, 7, 2, 4, 6}},
    {8, 981, {1, 5, 8, 6, 3, 7, 2, 4}},
    {9, 365, {1, 3, 6, 8, 2, 4, 9, 7, 5}},
    {10, 1067, {1, 3, 6, 8, 10, 5, 9, 2, 4, 7}},
    {11, 558, {1, 3, 5, 7, 9, 11, 2, 4, 6, 8, 10}},
};

TEST(Search, FindsTheFirstSolutionAndCountsEveryMove) {
  for (const Solved& solved : kSolved) {
    SCOPED_TRACE("N = " + std::to_string(solved.n));
    const SolveResult result = solve_queens(solved.n);
    EXPECT_EQ(result.outcome, SolveOutcome::kSolved);
    EXPECT_EQ(move_count, solved.moves);
    expect_solution_left(solved.n, solved.columns);
    // What the search hands on is what it left on the board.
    EXPECT_EQ(to_decimal(result.moves), std::to_string(solved.moves));
    for (std::size_t row = 0; row < solved.columns.size(); ++row) {
      EXPECT_EQ(result.columns[row] + 1, solved.columns[row]) << "row " << row;
    }
  }
}

TEST(Search, EachSearchStartsAfreshWhateverCameBefore) {
  ASSERT_EQ(solve_queens(4).outcome, SolveOutcome::kSolved);
  expect_solution_left(4, kSolved[0].columns);
  ASSERT_EQ(solve_queens(21).outcome, SolveOutcome::kSolved);
  EXPECT_EQ(placement_stack.count(), 21);
  ASSERT_EQ(solve_queens(4).outcome, SolveOutcome::kSolved);
  EXPECT_EQ(move_count, 30);
  expect_solution_left(4, kSolved[0].columns);
  ASSERT_EQ(solve_queens(21).outcome, SolveOutcome::kSolved);
  ASSERT_EQ(solve_queens(8).outcome, SolveOutcome::kSolved);
  EXPECT_EQ(move_count, 981);
  expect_solution_left(8, kSolved[4].columns);
}

TEST(Search, TraceOfFourShowsEveryPushAndPop) {
  const TraceSwitch trace_on(true);
  const std::string trace = capture_stdout([] { solve_queens(4); });
  EXPECT_EQ(trace,
            "push: (1,1)\npush: (2,3)\npop:  (2,3)\npush: (2,4)\npush: (3,2)\npop:  (3,2)\n"
            "pop:  (2,4)\npop:  (1,1)\npush: (1,2)\npush: (2,4)\npush: (3,1)\npush: (4,3)\n");
}

// The switch starts on, as the program-wide value it is; the program's main, like the tests',
// switches it off.
TEST(Search, TraceStartsOnAndStaysSilentWhenSwitchedOff) {
  EXPECT_TRUE(trace_enabled_at_start);
  EXPECT_EQ(capture_stdout([] { solve_queens(6); }), "");
}

// Sizes the prompt loop never passes still keep every access inside the board and the stack.
TEST(Search, SizesWithoutASolutionLeaveNone) {
  for (const int n : {0, -1, -2147483647 - 1, 2, 3}) {
    SCOPED_TRACE("N = " + std::to_string(n));
    ASSERT_EQ(solve_queens(8).outcome, SolveOutcome::kSolved);
    EXPECT_EQ(solve_queens(n).outcome, SolveOutcome::kNoSolution);
    EXPECT_EQ(board, Board{});
    EXPECT_EQ(placement_stack.count(), 0);
    EXPECT_EQ(queens_placed, 0);
  }
  EXPECT_EQ(solve_queens(1).outcome, SolveOutcome::kSolved);
  EXPECT_EQ(move_count, 1);
  expect_solution_left(1, {1});
}

TEST(Search, SizesAboveTheBoardChangeNothing) {
  ASSERT_EQ(solve_queens(5).outcome, SolveOutcome::kSolved);
  for (const int n : {51, 2147483647}) {
    EXPECT_EQ(solve_queens(n).outcome, SolveOutcome::kNoSolution);
    EXPECT_EQ(move_count, 15);
    expect_solution_left(5, kSolved[1].columns);
  }
}

}  // namespace
