// Every vector kernel counts whole subtrees in any order; the ordered kernel is the judge.
#include "lanes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "support/kernels.h"
#include "support/ordered_units.h"

namespace {

const auto never = [] { return false; };

LaneCount count(Kernel kernel, int n, const std::vector<Unit>& units, std::size_t begin,
                std::size_t end) {
  const std::span<const Unit> all(units);
  const std::optional<LaneCount> counted =
      count_in_lanes(kernel, n, all.subspan(begin, end - begin), never);
  EXPECT_TRUE(counted.has_value());
  return counted.value_or(LaneCount{});
}

TEST(Lanes, CountWhatTheOrderedKernelCountsUpToTheFirstSolution) {
  struct Case {
    int n;
    int row;  // of the units
  };
  for (const Kernel kernel : lane_kernels_that_run_here()) {
    SCOPED_TRACE(kernel_name(kernel));
    // From units whose children stand on the last row to units far above it.
    for (const Case c : {Case{4, 1}, Case{5, 3}, Case{6, 4}, Case{8, 1}, Case{8, 3}, Case{10, 2},
                         Case{12, 5}, Case{16, 4}, Case{20, 8}, Case{24, 12}}) {
      SCOPED_TRACE("N = " + std::to_string(c.n) + ", units in row " + std::to_string(c.row));
      const std::vector<Unit> units = units_in_order(c.n, c.row, 4000);
      const OrderedCounts ordered = count_one_by_one(c.n, units);
      ASSERT_LT(ordered.solution, units.size());
      const std::int64_t before =
          std::accumulate(ordered.visits.begin(), ordered.visits.end() - 1, std::int64_t{0});

      const LaneCount clean = count(kernel, c.n, units, 0, ordered.solution);
      EXPECT_FALSE(clean.has_solution);
      EXPECT_EQ(clean.visits, before);
      EXPECT_TRUE(count(kernel, c.n, units, 0, ordered.solution + 1).has_solution);
      EXPECT_TRUE(count(kernel, c.n, units, ordered.solution, ordered.solution + 1).has_solution);
    }
  }
}

// A kernel may keep its stacks from one call to the next in a thread; in a new thread they
// start at their smallest, and these few units' walks outgrow them on the way down.
TEST(Lanes, CountFromANewThread) {
  struct Case {
    int n;
    int row;
  };
  for (const Kernel kernel : lane_kernels_that_run_here()) {
    SCOPED_TRACE(kernel_name(kernel));
    for (const Case c : {Case{8, 2}, Case{12, 4}}) {
      SCOPED_TRACE("N = " + std::to_string(c.n));
      const std::vector<Unit> units = units_in_order(c.n, c.row, 100);
      const OrderedCounts ordered = count_one_by_one(c.n, units);
      ASSERT_GT(ordered.solution, 0U);  // units without a solution come first
      const std::int64_t before =
          std::accumulate(ordered.visits.begin(), ordered.visits.end() - 1, std::int64_t{0});
      LaneCount clean;
      std::thread([&] { clean = count(kernel, c.n, units, 0, ordered.solution); }).join();
      EXPECT_FALSE(clean.has_solution);
      EXPECT_EQ(clean.visits, before);
    }
  }
}

TEST(Lanes, NothingToCount) {
  for (const Kernel kernel : lane_kernels_that_run_here()) {
    SCOPED_TRACE(kernel_name(kernel));
    const std::vector<Unit> none;
    const LaneCount empty = count(kernel, 8, none, 0, 0);
    EXPECT_EQ(empty.visits, 0);
    EXPECT_FALSE(empty.has_solution);

    // A node with no open column has no visits below it.
    const std::vector<Unit> dead = {Unit{{0b1111, 0b0000, 0b0000}, 0}};
    EXPECT_EQ(count(kernel, 4, dead, 0, 1).visits, 0);
  }
}

TEST(Lanes, StopWhenCalledOff) {
  const std::vector<Unit> units = units_in_order(28, 13, 200);
  for (const Kernel kernel : lane_kernels_that_run_here()) {
    SCOPED_TRACE(kernel_name(kernel));
    int asked = 0;
    const std::optional<LaneCount> counted = count_in_lanes(kernel, 28, units, [&asked] {
      ++asked;
      return true;
    });
    EXPECT_FALSE(counted.has_value());
    EXPECT_EQ(asked, 1);
  }
}

}  // namespace
