// Every vector kernel counts whole subtrees in any order; the ordered kernel is the judge.
#include "lanes.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#ifdef QUEENS_X86_KERNELS
#include "avx512_lanes.h"
#endif
#include "scalar_lanes.h"
#include "support/kernels.h"
#include "support/ordered_units.h"
#include "support/random_units.h"

namespace {

const auto never = [] { return false; };

// A way to count in lanes: a kernel, or a variant of one that this processor would not choose.
struct Counter {
  std::string name;
  std::function<std::optional<Count>(int, std::span<const Unit>, const CalledOff&)> count;
};

// Every lane kernel that runs here, the AVX-512 kernel's way for processors without a vector
// population count, and the scalar kernel's way for processors without a population count.
std::vector<Counter> lane_counters_that_run_here() {
  std::vector<Counter> counters;
  for (const Kernel kernel : lane_kernels_that_run_here()) {
    counters.push_back({kernel_name(kernel),
                        [kernel](int n, std::span<const Unit> units, const CalledOff& called_off) {
                          return count_in_lanes(kernel, n, units, called_off);
                        }});
    if (kernel == Kernel::kScalarLanes) {
      counters.push_back({"scalar lanes, stepping into every child",
                          count_in_scalar_lanes_stepping_into_every_child});
    }
#ifdef QUEENS_X86_KERNELS
    if (kernel == Kernel::kAvx512Lanes) {
      counters.push_back(
          {"AVX-512 lanes, counting by table", count_in_avx512_lanes_counting_by_table});
    }
#endif
  }
  return counters;
}

Count count(const Counter& counter, int n, const std::vector<Unit>& units, std::size_t begin,
            std::size_t end) {
  const std::span<const Unit> all(units);
  const std::optional<Count> counted = counter.count(n, all.subspan(begin, end - begin), never);
  EXPECT_TRUE(counted.has_value());
  return counted.value_or(Count{});
}

TEST(Lanes, CountWhatTheOrderedKernelCountsUpToTheFirstSolution) {
  struct Case {
    int n;
    int row;  // of the units
  };
  for (const Counter& counter : lane_counters_that_run_here()) {
    SCOPED_TRACE(counter.name);
    // From units whose children stand on the last row to units far above it.
    for (const Case c : {Case{4, 1}, Case{5, 3}, Case{6, 4}, Case{8, 1}, Case{8, 3}, Case{10, 2},
                         Case{12, 5}, Case{16, 4}, Case{20, 8}, Case{24, 12}}) {
      SCOPED_TRACE("N = " + std::to_string(c.n) + ", units in row " + std::to_string(c.row));
      const std::vector<Unit> units = units_in_order(c.n, c.row, 4000);
      const OrderedCounts ordered = count_one_by_one(c.n, units);
      ASSERT_LT(ordered.solution, units.size());
      const std::int64_t before =
          std::accumulate(ordered.visits.begin(), ordered.visits.end() - 1, std::int64_t{0});

      const Count clean = count(counter, c.n, units, 0, ordered.solution);
      EXPECT_FALSE(clean.found);
      EXPECT_EQ(clean.visits, before);
      EXPECT_TRUE(count(counter, c.n, units, 0, ordered.solution + 1).found);
      EXPECT_TRUE(count(counter, c.n, units, ordered.solution, ordered.solution + 1).found);
    }
  }
}

// Subtrees deep in the largest boards, where the columns outside the board are few (one at
// N = 63) and the last-row test has the least room. Each unit alone gives the ordered kernel's
// answer, and so do the ones without a solution taken together.
TEST(Lanes, CountWhatTheOrderedKernelCountsDeepInLargeBoards) {
  struct Case {
    int n;
    int row;  // of the units: a dozen rows above the last, or just above it
  };
  for (const Case c : {Case{40, 28}, Case{50, 38}, Case{63, 51}, Case{63, 60}}) {
    SCOPED_TRACE("N = " + std::to_string(c.n) + ", units in row " + std::to_string(c.row));
    const std::vector<Unit> units = random_units(c.n, c.row, 60, 1000 * c.n + c.row);
    std::vector<Count> ordered(units.size());
    std::vector<Unit> without_solution;
    std::int64_t visits_without = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
      count_in_order(c.n, std::span(units).subspan(i, 1), std::span(ordered).subspan(i, 1), never);
      if (ordered[i].found) continue;
      without_solution.push_back(units[i]);
      visits_without += ordered[i].visits;
    }
    // Both kinds are there.
    ASSERT_FALSE(without_solution.empty());
    ASSERT_LT(without_solution.size(), units.size());

    for (const Counter& counter : lane_counters_that_run_here()) {
      SCOPED_TRACE(counter.name);
      for (std::size_t i = 0; i < units.size(); ++i) {
        const Count alone = count(counter, c.n, units, i, i + 1);
        EXPECT_EQ(alone.found, ordered[i].found) << "unit " << i;
        if (!ordered[i].found) {
          EXPECT_EQ(alone.visits, ordered[i].visits) << "unit " << i;
        }
      }
      const Count together = count(counter, c.n, without_solution, 0, without_solution.size());
      EXPECT_FALSE(together.found);
      EXPECT_EQ(together.visits, visits_without);
      EXPECT_TRUE(count(counter, c.n, units, 0, units.size()).found);
    }
  }
}

// Batches whose stacks end at each of the fixed strides the kernels are compiled for, and at one
// past the last, which the kernels take as it comes; and batches that fill a group's stack at the
// smallest stride almost to its room (five groups of 280 units, six of 285), so that the walk
// outgrows it on the way down and goes on at the next. Every stride counts the same.
TEST(Lanes, CountBatchesOfEveryStackSize) {
  struct Case {
    int row;  // of the units, on a board of 30
    std::vector<std::size_t> sizes;
  };
  constexpr int kN = 30;
  for (const Case& c : {Case{20, {600, 6000, 60000, 450000}}, Case{14, {1400, 1710}}}) {
    const std::vector<Unit> units = units_in_order(kN, c.row, c.sizes.back());
    const OrderedCounts ordered = count_one_by_one(kN, units);
    ASSERT_EQ(ordered.solution, units.size());
    for (const std::size_t size : c.sizes) {
      SCOPED_TRACE(std::to_string(size) + " units in row " + std::to_string(c.row));
      ASSERT_LE(size, units.size());
      const std::int64_t visits = std::accumulate(
          ordered.visits.begin(), ordered.visits.begin() + static_cast<std::ptrdiff_t>(size),
          std::int64_t{0});
      for (const Counter& counter : lane_counters_that_run_here()) {
        SCOPED_TRACE(counter.name);
        const Count counted = count(counter, kN, units, 0, size);
        EXPECT_FALSE(counted.found);
        EXPECT_EQ(counted.visits, visits);
      }
    }
  }
}

// A kernel's stacks are made afresh for every call, so a thread of its own counts as any other.
TEST(Lanes, CountFromANewThread) {
  struct Case {
    int n;
    int row;
  };
  for (const Counter& counter : lane_counters_that_run_here()) {
    SCOPED_TRACE(counter.name);
    for (const Case c : {Case{8, 2}, Case{12, 4}}) {
      SCOPED_TRACE("N = " + std::to_string(c.n));
      const std::vector<Unit> units = units_in_order(c.n, c.row, 100);
      const OrderedCounts ordered = count_one_by_one(c.n, units);
      ASSERT_GT(ordered.solution, 0U);  // units without a solution come first
      const std::int64_t before =
          std::accumulate(ordered.visits.begin(), ordered.visits.end() - 1, std::int64_t{0});
      Count clean;
      std::thread([&] { clean = count(counter, c.n, units, 0, ordered.solution); }).join();
      EXPECT_FALSE(clean.found);
      EXPECT_EQ(clean.visits, before);
    }
  }
}

TEST(Lanes, NothingToCount) {
  for (const Counter& counter : lane_counters_that_run_here()) {
    SCOPED_TRACE(counter.name);
    const std::vector<Unit> none;
    const Count empty = count(counter, 8, none, 0, 0);
    EXPECT_EQ(empty.visits, 0);
    EXPECT_FALSE(empty.found);

    // A node with no open column has no visits below it.
    const std::vector<Unit> dead = {Unit{{0b1111, 0b0000, 0b0000}, 0}};
    EXPECT_EQ(count(counter, 4, dead, 0, 1).visits, 0);
  }
}

TEST(Lanes, StopWhenCalledOff) {
  const std::vector<Unit> units = units_in_order(40, 12, 200);
  for (const Counter& counter : lane_counters_that_run_here()) {
    SCOPED_TRACE(counter.name);
    int asked = 0;
    const std::optional<Count> counted = counter.count(40, units, [&asked] {
      ++asked;
      return true;
    });
    EXPECT_FALSE(counted.has_value());
    EXPECT_EQ(asked, 1);
  }
}

}  // namespace
