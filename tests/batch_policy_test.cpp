// How the search cuts its work, as tables: the unit row's start and moves with their ends, the
// figure batches are sized by with its floor at half, and the batch size with its clamps.
#include "batch_policy.h"

#include <gtest/gtest.h>

namespace {

TEST(BatchPolicy, FirstUnitRowStaysWithinTheRowsUnitsMayStandIn) {
  struct Case {
    std::int32_t n, lowest, row;
  };
  for (const Case c : {Case{4, 1, 1}, Case{8, 1, 1}, Case{20, 1, 8}, Case{27, 1, 15},
                       Case{28, 1, 13}, Case{50, 1, 35}, Case{50, 40, 40}, Case{50, 48, 48}}) {
    EXPECT_EQ(first_unit_row(c.n, c.lowest), c.row) << "N = " << c.n << ", lowest " << c.lowest;
  }
}

TEST(BatchPolicy, UnitRowMovesOneRowAtATimeAndStopsAtItsEnds) {
  struct Case {
    std::int32_t n, row, lowest;
    std::int64_t mean;
    std::int32_t next;
  };
  const std::int64_t small = kFewestUnitVisits - 1;
  const std::int64_t large = kMostUnitVisits + 1;
  for (const Case c : {
           Case{30, 15, 1, small, 14},              // too small: up a row
           Case{30, 15, 1, large, 16},              // too large: down a row
           Case{30, 15, 1, kFewestUnitVisits, 15},  // the range's ends hold the row
           Case{30, 15, 1, kMostUnitVisits, 15},    //
           Case{30, 1, 1, small, 1},                // no row above the first
           Case{30, 28, 1, large, 28},              // none below n - 2
           Case{30, 9, 9, small, 9},                // nor above the walk's own first row
       }) {
    EXPECT_EQ(next_unit_row(c.n, c.row, c.mean, c.lowest), c.next)
        << "row " << c.row << ", mean " << c.mean;
  }
}

TEST(BatchPolicy, TheFigureBatchesAreSizedByFallsAtMostByHalf) {
  EXPECT_EQ(next_unit_visits(5000, 1000), 5000);  // rises at once
  EXPECT_EQ(next_unit_visits(100, 1000), 500);    // falls by half at most
  EXPECT_EQ(next_unit_visits(600, 1000), 600);
  EXPECT_EQ(next_unit_visits(0, 1), 1);  // never none
}

TEST(BatchPolicy, BatchesGrowWithTheUnitsCountedWithinTheirClamps) {
  struct Case {
    std::size_t units_counted;
    std::int64_t unit_visits;
    std::size_t size;
  };
  for (const Case c : {
           Case{0, 1, 256},               // the first batches
           Case{32 * 1000, 1, 1000},      // a share of what was counted
           Case{32 * 100000, 1, 16384},   // at most the largest
           Case{32 * 1000, 1 << 20, 32},  // large units: some 2^25 visits a batch
           Case{32 * 1000, 1 << 25, 16},  // never below the smallest
           Case{32 * 1000, 0, 1000},      // a figure of none counts as one
       }) {
    EXPECT_EQ(batch_size(c.units_counted, c.unit_visits), c.size)
        << c.units_counted << " units counted, " << c.unit_visits << " visits per unit";
  }
}

}  // namespace
