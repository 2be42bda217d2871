// The in-order sum of batches, the reason the answer does not depend on the threads: fed by
// hand, in every order, without a thread.
#include "batch_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// Five batches; 2 and 4 hold a solution, so the sum is that of 0, 1 and 2.
BatchOutcome batch(std::int64_t sequence) {
  BatchOutcome outcome;
  outcome.count.visits = 100 + sequence;
  outcome.units = 10;
  outcome.last_unit.row = 1;
  outcome.last_unit.columns[0] = static_cast<Column>(sequence);
  if (sequence == 2 || sequence == 4) {
    outcome.solution_unit = OrderedUnit{};
    outcome.solution_unit->visits_before = sequence;
    outcome.count.found = true;
    outcome.count.columns[0] = static_cast<Column>(sequence);
  }
  return outcome;
}

constexpr std::int64_t kSumUpToTheFirstSolution = 100 + 101 + 102;

TEST(BatchSum, ALaterSolutionWaitsForTheBatchesBeforeIt) {
  BatchSum sum;
  sum.add(2, batch(2));
  EXPECT_FALSE(sum.done());
  EXPECT_EQ(to_decimal(sum.visits()), "0");
  EXPECT_FALSE(sum.latest_unit());
  sum.add(0, batch(0));
  EXPECT_FALSE(sum.done());
  EXPECT_EQ(to_decimal(sum.visits()), "100");
  ASSERT_TRUE(sum.latest_unit());
  EXPECT_EQ(sum.latest_unit()->columns[0], 0);
  sum.add(1, batch(1));
  EXPECT_TRUE(sum.done());
  EXPECT_EQ(to_decimal(sum.visits()), std::to_string(kSumUpToTheFirstSolution));
  EXPECT_EQ(sum.units(), 30U);
  ASSERT_TRUE(sum.solution_batch());
  EXPECT_EQ(sum.solution_batch()->count.columns[0], 2);
}

TEST(BatchSum, TheSameTotalInAnyOrderOfArrivalWithCalledOffBatchesDropped) {
  std::array<std::int64_t, 5> order = {0, 1, 2, 3, 4};
  do {
    // Batches after the first solution may be called off and never arrive.
    for (const bool later_ones_arrive : {true, false}) {
      BatchSum sum;
      for (const std::int64_t sequence : order) {
        if (sequence > 2 && !later_ones_arrive) continue;
        sum.add(sequence, batch(sequence));
      }
      EXPECT_TRUE(sum.done());
      EXPECT_EQ(to_decimal(sum.visits()), std::to_string(kSumUpToTheFirstSolution));
      ASSERT_TRUE(sum.solution_batch());
      EXPECT_EQ(sum.solution_batch()->solution_unit->visits_before, 2);
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(BatchSum, WithoutASolutionItIsDoneOnceEveryBatchIsIn) {
  BatchSum sum;
  sum.add(1, batch(1));
  sum.close(2);  // closed before the last batch arrives
  EXPECT_FALSE(sum.done());
  sum.add(0, batch(0));
  EXPECT_TRUE(sum.done());
  EXPECT_EQ(to_decimal(sum.visits()), "201");
  EXPECT_FALSE(sum.solution_batch());

  BatchSum empty;
  empty.close(0);
  EXPECT_TRUE(empty.done());
  EXPECT_EQ(to_decimal(empty.visits()), "0");
}

}  // namespace
