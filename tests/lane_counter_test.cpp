// The vector lanes count whole subtrees in any order; the ordered kernel is the judge.
#include "search/lane_counter.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "support/ordered_units.h"

namespace {

class LaneCounter : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the tests below can call the counter
  // without asking again.
  void SetUp() override {
    if (!lane_counter_available()) GTEST_SKIP() << "this processor has no lanes to count in";
  }
};

const auto never = [] { return false; };

// Counts the units from begin up to but not including end. The count is never called off, so a
// missing result is a failure; value_or then lets the test go on with an empty count instead of
// reading an empty optional.
LaneCount count(int n, const std::vector<Unit>& units, std::size_t begin, std::size_t end) {
  const std::span<const Unit> all(units);
  const std::optional<LaneCount> counted =
      count_in_lanes(n, all.subspan(begin, end - begin), never);
  EXPECT_TRUE(counted.has_value());
  return counted.value_or(LaneCount{});
}

TEST_F(LaneCounter, CountsWhatTheOrderedKernelCountsUpToTheFirstSolution) {
  struct Case {
    int n;
    int row;  // of the units
  };
  // From units whose children stand on the last row to units far above it.
  for (const Case c : {Case{4, 1}, Case{5, 3}, Case{6, 4}, Case{8, 1}, Case{8, 3}, Case{10, 2},
                       Case{12, 5}, Case{16, 4}, Case{20, 8}, Case{24, 12}}) {
    SCOPED_TRACE("N = " + std::to_string(c.n) + ", units in row " + std::to_string(c.row));
    const std::vector<Unit> units = units_in_order(c.n, c.row, 4000);
    const OrderedCounts ordered = count_one_by_one(c.n, units);
    // An index equal to the size would mean no solution among the units, and the range up to
    // solution + 1 below would then run past their end.
    ASSERT_LT(ordered.solution, units.size());
    // The last entry belongs to the unit with the solution and is left out, so the sum covers
    // units 0 to solution - 1, the same range that is counted next. The 64-bit start value makes
    // the whole sum 64 bits wide.
    const std::int64_t before =
        std::accumulate(ordered.visits.begin(), ordered.visits.end() - 1, std::int64_t{0});

    const LaneCount clean = count(c.n, units, 0, ordered.solution);
    EXPECT_FALSE(clean.has_solution);
    EXPECT_EQ(clean.visits, before);
    // Only the flag is checked once the solution's unit is included: lanes take subtrees in any
    // order, so the visits made by then have no fixed value.
    EXPECT_TRUE(count(c.n, units, 0, ordered.solution + 1).has_solution);
    EXPECT_TRUE(count(c.n, units, ordered.solution, ordered.solution + 1).has_solution);
  }
}

TEST_F(LaneCounter, NothingToCount) {
  const std::vector<Unit> none;
  const LaneCount empty = count(8, none, 0, 0);
  EXPECT_EQ(empty.visits, 0);
  EXPECT_FALSE(empty.has_solution);

  // A node with no free square has no visits below it.
  const std::vector<Unit> dead = {Unit{{0b1111, 0b0000, 0b0000}, 0}};
  // All four low bits of the first mask are set, which on a board of 4 leaves no column to try.
  EXPECT_EQ(count(4, dead, 0, 1).visits, 0);
}

TEST_F(LaneCounter, StopsWhenCalledOff) {
  const std::vector<Unit> units = units_in_order(28, 13, 200);
  int asked = 0;
  const std::optional<LaneCount> counted = count_in_lanes(28, units, [&asked] {
    ++asked;
    return true;
  });
  // A count called off gives no result rather than a partial one, and the first true answer is
  // enough: the question is not put again.
  EXPECT_FALSE(counted.has_value());
  EXPECT_EQ(asked, 1);
}

}  // namespace
