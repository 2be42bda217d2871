// The program's search, with each kernel, against the step-by-step search it replaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board.h"
#include "placement_stack.h"
#include "search.h"
#include "search_state.h"
#include "support/capture_stdout.h"
#include "support/kernels.h"
#include "support/step_by_step_search.h"
#include "support/trace_switch.h"

namespace {

// Everything a search leaves behind.
struct Outcome {
  bool solved;
  Board cells;
  std::vector<std::pair<int, int>> stack;
  std::int32_t queens;
  std::int64_t moves;
  // Compares the whole board too, so one stray queen outside the first n rows and columns makes
  // two outcomes differ.
  bool operator==(const Outcome&) const = default;
};

template <typename Search>
Outcome outcome_of(Search search, int n) {
  // The search runs here, before the globals are copied, because the next search may overwrite
  // them.
  Outcome outcome{search(n), {}, {}, 0, 0};
  outcome.cells = board;
  for (int i = 0; i < placement_stack.count(); ++i) {
    outcome.stack.emplace_back(placement_stack.at(i).row, placement_stack.at(i).column);
  }
  outcome.queens = queens_placed;
  outcome.moves = move_count;
  return outcome;
}

TEST(Engine, LeavesWhatTheStepByStepSearchLeaves) {
  // Starts at -1 so that the sizes without a solution (-1, 0, 2 and 3) are compared as well.
  for (int n = -1; n <= 22; ++n) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const Outcome expected = outcome_of(solve_queens_step_by_step, n);
    for (const Kernel kernel : kernels_that_run_here()) {
      SCOPED_TRACE(kernel_name(kernel));
      search_kernel = kernel;
      // It leaves 21 queens behind, so a later search that did not clear them would differ from
      // the expected outcome.
      solve_queens(21);  // something else on the board first
      const Outcome actual = outcome_of(
          [](int size) { return solve_queens(size).outcome == SolveOutcome::kSolved; }, n);
      EXPECT_EQ(actual.solved, expected.solved);
      EXPECT_EQ(actual.moves, expected.moves);
      EXPECT_EQ(actual.stack, expected.stack);
      // Adds the cells and the queen count, which the checks above leave out.
      EXPECT_TRUE(actual == expected);
    }
  }
}

// The two texts must agree on each push and pop and on their order, not only on the final
// position.
TEST(Engine, WritesTheSameTrace) {
  const TraceSwitch trace_on(true);
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const std::string expected = capture_stdout([n] { solve_queens_step_by_step(n); });
    const std::string actual = capture_stdout([n] { solve_queens(n); });
    EXPECT_EQ(actual, expected);
  }
}

}  // namespace
