// The fast engine against the step-by-step search it replaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/board.h"
#include "search/parallel_search.h"
#include "search/placement_stack.h"
#include "search/search.h"
#include "search/search_state.h"
#include "support/capture_stdout.h"
#include "support/step_by_step_search.h"

namespace {

// Everything a search leaves behind.
struct Outcome {
  bool solved;
  Board cells;
  std::vector<std::pair<int, int>> stack;
  std::int32_t queens;
  std::int64_t moves;
  bool operator==(const Outcome&) const = default;
};

// The search runs first, inside the initializer, and the shared globals are copied out only
// afterwards. The result has to be a copy, because the next search writes to the same board, stack
// and counters.
template <typename Search>
Outcome outcome_of(Search search, int n) {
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
  trace_enabled = false;
  // The range takes in sizes below 1 as well as 2 and 3, which have no solution, so the state left
  // after a failed search is compared too.
  for (int n = -1; n <= 22; ++n) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const Outcome expected = outcome_of(solve_queens_step_by_step, n);
    // Without this run the globals would still hold the expected outcome, and a search that wrote
    // nothing would pass. For a smaller n it also leaves squares and stack entries of a board of
    // 21 that must not show up in the result.
    solve_queens(21);  // something else on the board first
    const Outcome actual = outcome_of(solve_queens, n);
    EXPECT_EQ(actual.solved, expected.solved);
    EXPECT_EQ(actual.moves, expected.moves);
    EXPECT_EQ(actual.stack, expected.stack);
    // Covers the cells and the queen count, which the three checks above leave out; those are
    // there to print readable values.
    EXPECT_TRUE(actual == expected);
  }
}

TEST(Engine, WritesTheSameTrace) {
  trace_enabled = true;
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const std::string expected = capture_stdout([n] { solve_queens_step_by_step(n); });
    const std::string actual = capture_stdout([n] { solve_queens(n); });
    EXPECT_EQ(actual, expected);
  }
  // The flag is global, so it is put back for whatever test runs next in this process.
  trace_enabled = false;
}

TEST(Engine, AnyNumberOfThreadsAndEitherKernelGiveTheSameAnswer) {
  struct Way {
    int threads;
    bool lanes;
  };
  std::vector<Way> ways = {{3, false}};
  // The lane ways join only where the processor has lanes; one thread with lanes differs from the
  // reference in the kernel alone.
  if (lane_counter_available())
    ways.insert(ways.end(), {{1, true}, {2, true}, {3, true}, {8, true}});
  for (int n = 4; n <= 31; ++n) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const SearchResult one = find_first_solution(n, 1, nullptr, false);
    ASSERT_TRUE(one.found);
    for (const Way way : ways) {
      SCOPED_TRACE(std::to_string(way.threads) + " threads" + (way.lanes ? " in lanes" : ""));
      const SearchResult other = find_first_solution(n, way.threads, nullptr, way.lanes);
      EXPECT_EQ(other.found, one.found);
      // Equal visits mean that work other threads did beyond the first solution must not enter the
      // count.
      EXPECT_EQ(other.visits, one.visits);
      EXPECT_EQ(other.columns, one.columns);
    }
  }
}

// Known counts beyond the reach of the step-by-step search in a test; from 32 on they no longer
// fit 32 bits.
TEST(Engine, MoveCountsOfLargerBoards) {
  struct Known {
    int n;
    std::int64_t moves;
  };
  // The count for 32, 2887216497, is above 2147483647, the highest signed 32-bit value, while the
  // one for 30 still fits.
  for (const Known known : {Known{24, 10289900}, Known{28, 87182236}, Known{30, 1749317724},
                            Known{31, 421959504}, Known{32, 2887216497}}) {
    const SearchResult result = find_first_solution(known.n, 2);
    EXPECT_EQ(moves_of(known.n, result), known.moves) << "N = " << known.n;
  }
}

}  // namespace
