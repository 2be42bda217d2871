// The estimate of a count's work: exact where the tree is small enough to count, an estimate
// whose intervals are built as they say where it is not, the same for a seed on every target,
// and a refusal for columns that are no solution, or not the first.
#include "work_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "count.h"
#include "parallel_search.h"

namespace {

std::vector<Column> first_solution(std::int32_t n, Count* count = nullptr) {
  SearchOptions options;
  options.kernel = fastest_kernel();
  const Count found = find_first_solution(n, options);
  if (count != nullptr) *count = found;
  return {found.columns.begin(), found.columns.begin() + n};
}

EstimateOptions probes_and_seed(std::int64_t probes, std::uint64_t seed) {
  EstimateOptions options;
  options.probes = probes;
  options.seed = seed;
  return options;
}

// Every subtree beside the path of a board up to 20 holds fewer visits than the default probes
// count outright: the estimate is the count, its moves those of the count.
TEST(WorkEstimate, SmallBoardsAreCountedExactly) {
  for (std::int32_t n = 4; n <= 20; ++n) {
    Count count;
    const std::vector<Column> columns = first_solution(n, &count);
    const EstimateResult result = estimate_work(n, columns, EstimateOptions{});
    ASSERT_EQ(result.status, EstimateStatus::kEstimated) << "N = " << n;
    const WorkEstimate& estimate = result.estimate;
    const auto visits = static_cast<double>(count.visits);
    EXPECT_EQ(estimate.visits, visits) << "N = " << n;
    EXPECT_EQ(estimate.counted_visits, visits) << "N = " << n;
    EXPECT_EQ(estimate.standard_error, 0) << "N = " << n;
    for (const Interval& interval : {estimate.visits_95, estimate.visits_999}) {
      EXPECT_EQ(interval.low, visits) << "N = " << n;
      EXPECT_EQ(interval.high, visits) << "N = " << n;
    }
    EXPECT_EQ(estimate.moves,
              static_cast<double>(moves_to_solution(n, count.visits, count.columns)))
        << "N = " << n;
    EXPECT_EQ(estimate.moves, static_cast<double>(moves_of(n, count))) << "N = " << n;
  }
}

// With few probes a board of 30 is estimated: the intervals stand where their quantiles put
// them, the moves follow from the visits, and (for this seed) the 99.9 % interval holds the count.
TEST(WorkEstimate, AnEstimateAndItsIntervals) {
  constexpr std::int32_t n = 30;
  Count count;
  const std::vector<Column> columns = first_solution(n, &count);
  const EstimateResult result = estimate_work(n, columns, probes_and_seed(20000, 1));
  ASSERT_EQ(result.status, EstimateStatus::kEstimated);
  const WorkEstimate& estimate = result.estimate;
  EXPECT_GT(estimate.standard_error, 0);
  EXPECT_LT(estimate.counted_visits, estimate.visits);
  EXPECT_NEAR(estimate.probes, 20000, 2000);
  const double error = estimate.standard_error;
  EXPECT_NEAR(estimate.visits_95.high - estimate.visits, 1.959964 * error, error * 1e-6);
  EXPECT_NEAR(estimate.visits - estimate.visits_95.low, 1.959964 * error, error * 1e-6);
  EXPECT_NEAR(estimate.visits_999.high - estimate.visits, 3.290527 * error, error * 1e-6);
  EXPECT_NEAR(estimate.visits - estimate.visits_999.low, 3.290527 * error, error * 1e-6);
  const double sum = 465;  // of the columns 1 to 30
  const auto moves = [&](double visits) { return (n + 1) * (visits - (n - 1)) + sum; };
  EXPECT_DOUBLE_EQ(estimate.moves, moves(estimate.visits));
  EXPECT_DOUBLE_EQ(estimate.moves_standard_error, (n + 1) * estimate.standard_error);
  EXPECT_DOUBLE_EQ(estimate.moves_999.low, moves(estimate.visits_999.low));
  EXPECT_DOUBLE_EQ(estimate.moves_999.high, moves(estimate.visits_999.high));
  const auto visits = static_cast<double>(count.visits);
  EXPECT_LE(estimate.visits_999.low, visits);
  EXPECT_GE(estimate.visits_999.high, visits);
}

// The ranks of a job each probe with a seed of their own: their estimates, combined, are their
// mean by probes, with the smaller error of that mean and its intervals built as one estimate's.
TEST(WorkEstimate, EstimatesOfSeveralSeedsCombine) {
  constexpr std::int32_t n = 30;
  const std::vector<Column> columns = first_solution(n);
  std::vector<WorkEstimate> estimates;
  for (const auto& [probes, seed] : {std::pair{20000, 1}, {20000, 2}, {40000, 3}}) {
    const EstimateResult result = estimate_work(n, columns, probes_and_seed(probes, seed));
    ASSERT_EQ(result.status, EstimateStatus::kEstimated);
    estimates.push_back(result.estimate);
  }
  const WorkEstimate combined = combined_estimate(n, columns, estimates);
  const auto share = [&](std::size_t i) {
    return static_cast<double>(estimates[i].probes) / static_cast<double>(combined.probes);
  };
  double visits = 0;
  double variance = 0;
  for (std::size_t i = 0; i < estimates.size(); ++i) {
    visits += share(i) * estimates[i].visits;
    variance += std::pow(share(i) * estimates[i].standard_error, 2);
  }
  EXPECT_EQ(combined.probes, estimates[0].probes + estimates[1].probes + estimates[2].probes);
  EXPECT_DOUBLE_EQ(combined.visits, visits);
  EXPECT_DOUBLE_EQ(combined.standard_error, std::sqrt(variance));
  EXPECT_LT(combined.standard_error, estimates[2].standard_error);
  const WorkEstimate alone = combined_estimate(n, columns, {estimates.begin(), 1});
  EXPECT_DOUBLE_EQ(alone.visits, estimates[0].visits);
  EXPECT_DOUBLE_EQ(alone.visits_95.low, estimates[0].visits_95.low);
  EXPECT_DOUBLE_EQ(alone.moves_999.high, estimates[0].moves_999.high);
  // Counted outright, without probes: every estimate the same, and so the combined one.
  const std::vector<Column> small = first_solution(12);
  const WorkEstimate exact = estimate_work(12, small, probes_and_seed(1000, 1)).estimate;
  const WorkEstimate twice = combined_estimate(12, small, std::vector{exact, exact});
  EXPECT_EQ(twice.standard_error, 0);
  EXPECT_EQ(twice.visits, exact.visits);
  EXPECT_EQ(twice.moves_95.low, exact.moves);
}

// A seed makes the same probes on every target and with every standard library: the estimate
// is pinned to the value the generator's fixed sequence gives (the last digits of a double may
// round apart only where the arithmetic is not IEEE 754's double, as 32-bit x87's). It changes
// only with the estimator; another seed gives another estimate.
TEST(WorkEstimate, ASeedGivesTheSameEstimateEverywhere) {
  constexpr std::int32_t n = 30;
  const std::vector<Column> columns = first_solution(n);
  const WorkEstimate once = estimate_work(n, columns, probes_and_seed(20000, 7)).estimate;
  const WorkEstimate again = estimate_work(n, columns, probes_and_seed(20000, 7)).estimate;
  EXPECT_EQ(once.visits, again.visits);
  EXPECT_EQ(once.standard_error, again.standard_error);
  EXPECT_EQ(once.probes, again.probes);
  EXPECT_NEAR(once.visits, 56548085.290106401, 1e-4);
  EXPECT_NEAR(once.standard_error, 491694.76977780083, 1e-6);
  EXPECT_EQ(once.probes, 19994);
  const WorkEstimate other = estimate_work(n, columns, probes_and_seed(20000, 8)).estimate;
  EXPECT_NE(other.visits, once.visits);
}

struct RefusedCase {
  const char* name;
  std::int32_t n;
  std::vector<Column> columns;
  EstimateStatus status;
};

// The first solutions of 8 and 12 (0-based): 1 5 8 6 3 7 2 4 and 1 3 5 8 10 12 6 11 2 7 9 4.
const std::vector<Column> kEight = {0, 4, 7, 5, 2, 6, 1, 3};
const std::vector<Column> kTwelve = {0, 2, 4, 7, 9, 11, 5, 10, 1, 6, 8, 3};

const RefusedCase kRefused[] = {
    {"a board below 4", 3, {1, 3, 0}, EstimateStatus::kNotASolution},
    {"a board above 63", 64, std::vector<Column>(64, 0), EstimateStatus::kNotASolution},
    {"one column short", 8, {0, 4, 7, 5, 2, 6, 1}, EstimateStatus::kNotASolution},
    {"one column more", 8, {0, 4, 7, 5, 2, 6, 1, 3, 3}, EstimateStatus::kNotASolution},
    {"a repeated column", 8, {0, 4, 7, 5, 2, 6, 1, 1}, EstimateStatus::kNotASolution},
    {"queens on a diagonal", 8, {0, 1, 7, 5, 2, 6, 4, 3}, EstimateStatus::kNotASolution},
    {"a column past the board", 8, {0, 4, 7, 5, 2, 6, 1, 8}, EstimateStatus::kNotASolution},
    {"a negative column", 8, {0, 4, 7, 5, 2, 6, 1, -1}, EstimateStatus::kNotASolution},
    {"the second solution of 8", 8, {0, 5, 7, 2, 6, 3, 1, 4}, EstimateStatus::kNotTheFirst},
    {"the second solution of 12",
     12,
     {0, 2, 4, 9, 7, 10, 1, 11, 5, 8, 6, 3},
     EstimateStatus::kNotTheFirst},
};

TEST(WorkEstimate, ColumnsThatAreNoFirstSolutionAreRefused) {
  ASSERT_EQ(estimate_work(8, kEight, EstimateOptions{}).status, EstimateStatus::kEstimated);
  ASSERT_EQ(estimate_work(12, kTwelve, EstimateOptions{}).status, EstimateStatus::kEstimated);
  for (const RefusedCase& refused : kRefused) {
    EXPECT_EQ(estimate_work(refused.n, refused.columns, EstimateOptions{}).status, refused.status)
        << refused.name;
  }
}

// A solution whose earlier ones lie in a subtree too large to count outright is refused all
// the same: the first solution of 30 with its first queen in column 2, after the whole subtree
// of column 1, which holds the first solution and many more.
TEST(WorkEstimate, AnEarlierSolutionInALargeSubtreeIsSeen) {
  constexpr std::int32_t n = 30;
  SearchOptions options;
  options.kernel = fastest_kernel();
  const Column second_column[] = {1};
  const std::optional<Count> later = find_first_solution_below(n, second_column, options);
  ASSERT_TRUE(later && later->found);
  const std::vector<Column> columns(later->columns.begin(), later->columns.begin() + n);
  EXPECT_EQ(estimate_work(n, columns, probes_and_seed(20000, 1)).status,
            EstimateStatus::kNotTheFirst);
}

}  // namespace
