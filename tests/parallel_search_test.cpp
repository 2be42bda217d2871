// The engine as a whole: the same answer on any number of threads, with any kernel, and when
// the system refuses threads. These tests start threads; they also run under ThreadSanitizer.
#include "parallel_search.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "bitboard.h"
#include "support/kernels.h"
#include "unit_generator.h"

namespace {

Count search(int n, int threads, Kernel kernel) {
  return find_first_solution(n, {threads, kernel, nullptr});
}

TEST(ParallelSearch, AnyNumberOfThreadsAndAnyKernelGiveTheSameAnswer) {
  for (int n = 4; n <= 31; ++n) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const Count one = search(n, 1, Kernel::kOrdered);
    ASSERT_TRUE(one.found);
    for (const Kernel kernel : kernels_that_run_here()) {
      for (const int threads : {1, 2, 3, 8}) {
        if (kernel == Kernel::kOrdered && threads != 3) continue;  // the judge, and one more
        SCOPED_TRACE(std::to_string(threads) + " threads, " + kernel_name(kernel));
        const Count other = search(n, threads, kernel);
        EXPECT_EQ(other.found, one.found);
        EXPECT_EQ(other.visits, one.visits);
        EXPECT_EQ(other.columns, one.columns);
      }
    }
  }
}

// Known counts beyond the reach of the step-by-step search in a test; from 32 on they no longer
// fit 32 bits.
TEST(ParallelSearch, MoveCountsOfLargerBoards) {
  struct Known {
    int n;
    std::int64_t moves;
  };
  for (const Known known : {Known{24, 10289900}, Known{28, 87182236}, Known{30, 1749317724},
                            Known{31, 421959504}, Known{32, 2887216497}}) {
    const Count result = search(known.n, 2, fastest_kernel());
    EXPECT_EQ(to_decimal(moves_of(known.n, result)), std::to_string(known.moves))
        << "N = " << known.n;
  }
}

TEST(ParallelSearch, ThreadsTheSystemRefusesChangeNothing) {
  for (const int granted : {0, 1, 2}) {
    SCOPED_TRACE(std::to_string(granted) + " helper threads granted");
    int asked = 0;
    int started = 0;
    SearchOptions options{4, fastest_kernel(), nullptr};
    options.start_thread = [&](std::function<void()> work) -> std::optional<std::thread> {
      ++asked;
      if (started == granted) return std::nullopt;
      ++started;
      return std::thread(std::move(work));
    };
    for (const int n : {8, 27}) {
      asked = started = 0;
      const Count result = find_first_solution(n, options);
      EXPECT_EQ(result.visits, search(n, 1, Kernel::kOrdered).visits) << "N = " << n;
      EXPECT_EQ(asked, granted + 1);  // no more asking once refused
    }
  }
}

// What a search publishes while it runs stays behind its answer: the count below the final
// count, and the position (the first rows of the latest unit added up) before the solution in
// search order.
TEST(ParallelSearch, ProgressNeverRunsAheadOfTheAnswer) {
  for (int n = 4; n <= 31; ++n) {
    for (const int threads : {1, 2}) {
      SCOPED_TRACE("N = " + std::to_string(n) + ", " + std::to_string(threads) + " threads");
      std::atomic<std::int64_t> progress{0};
      SearchPosition position;
      const Count result =
          find_first_solution(n, {threads, fastest_kernel(), &progress, &position});
      EXPECT_LE(static_cast<WideCount>(progress.load()), moves_of(n, result));
      const std::vector<std::int32_t> at = position.columns();
      const std::vector<std::int32_t> answer(result.columns.begin(),
                                             result.columns.begin() + static_cast<long>(at.size()));
      EXPECT_LE(at, answer);
      // Long enough to add up a batch before the answer. On one thread the batches are made
      // and added up in turn; on more, which batch holds the answer depends on the timing.
      if (n >= 28 && threads == 1) {
        EXPECT_FALSE(at.empty());
      }
    }
  }
}

// The search below each node of a row, added up in search order with the walk above them, is
// the whole search: how the cluster cuts the tree into parts.
TEST(ParallelSearch, SubtreesAddedUpInOrderAreTheWholeSearch) {
  for (const std::int32_t n : {8, 13, 21, 27}) {
    const Count whole = search(n, 1, Kernel::kOrdered);
    for (const std::int32_t part_row : {1, 3, n - 3}) {
      SCOPED_TRACE("N = " + std::to_string(n) + ", parts in row " + std::to_string(part_row));
      UnitGenerator parts(n, part_row);
      std::int64_t below = 0;
      std::optional<Count> found;
      for (OrderedUnit part; !found && parts.next(part);) {
        const std::optional<Count> result = find_first_solution_below(
            n, std::span(part.columns).first(static_cast<std::size_t>(part.row)),
            {2, fastest_kernel(), nullptr});
        ASSERT_TRUE(result);
        below += result->visits;
        if (result->found) {
          found = result;
          found->visits = part.visits_before + below;
        }
      }
      ASSERT_TRUE(found);
      EXPECT_EQ(found->visits, whole.visits);
      EXPECT_EQ(found->columns, whole.columns);
    }
  }
}

// The largest boards, where the outside column and the 64-bit masks are at their edge: below
// deep random nodes of boards of 40, 50 and 63, every kernel on two threads finds what the
// ordered kernel alone finds.
TEST(ParallelSearch, DeepSubtreesOfTheLargestBoardsAgreeAcrossKernels) {
  std::mt19937 random(11);
  for (const std::int32_t n : {40, 50, 63}) {
    int compared = 0;
    for (int trial = 0; trial < 1000 && compared < 4; ++trial) {
      // A random path of queens that leaves 26 rows to fill, retried until it is no dead end.
      std::vector<Column> path;
      Node node;
      const Mask mask = board_mask(n);
      while (static_cast<std::int32_t>(path.size()) < n - 26 && open_columns(node, mask) != 0) {
        std::vector<Column> columns;
        for (Mask open = open_columns(node, mask); open != 0; open &= open - 1) {
          columns.push_back(static_cast<Column>(std::countr_zero(open)));
        }
        const Column column = columns[random() % columns.size()];
        path.push_back(column);
        node = child_of(node, Mask{1} << column);
      }
      if (open_columns(node, mask) == 0) continue;
      ++compared;
      std::string shown;
      for (const Column column : path) shown += " " + std::to_string(column);
      SCOPED_TRACE("N = " + std::to_string(n) + ", below" + shown);
      const std::optional<Count> ordered =
          find_first_solution_below(n, path, {1, Kernel::kOrdered, nullptr});
      ASSERT_TRUE(ordered);
      for (const Kernel kernel : kernels_that_run_here()) {
        const std::optional<Count> other = find_first_solution_below(n, path, {2, kernel, nullptr});
        ASSERT_TRUE(other);
        EXPECT_EQ(other->found, ordered->found) << kernel_name(kernel);
        EXPECT_EQ(other->visits, ordered->visits) << kernel_name(kernel);
        EXPECT_EQ(other->columns, ordered->columns) << kernel_name(kernel);
      }
    }
    EXPECT_EQ(compared, 4) << "N = " << n;
  }
}

TEST(ParallelSearch, ASearchCalledOffGivesNoAnswer) {
  SearchOptions options{2, fastest_kernel(), nullptr};
  options.called_off = [] { return true; };
  EXPECT_FALSE(find_first_solution_below(30, {}, options));
  int asked = 0;
  options.called_off = [&asked] { return ++asked > 3; };
  options.threads = 1;
  EXPECT_FALSE(find_first_solution_below(30, {}, options));
}

}  // namespace
