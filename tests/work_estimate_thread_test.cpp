// The estimate of a count's work on several threads: the same estimate, to the last bit, for
// any number of threads, with any kernel counting the subtrees it counts outright, and when the
// system refuses threads. These tests start threads; they also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "parallel_search.h"
#include "support/kernels.h"
#include "work_estimate.h"

namespace {

// A board of 32 with 100,000 probes: some of its subtrees counted outright, the rest probed in
// chunks of a dozen or more subtrees, more chunks than threads.
constexpr std::int32_t kBoard = 32;
constexpr std::int64_t kProbes = 100000;

std::vector<Column> first_solution() {
  const Count found = find_first_solution(kBoard, {2, fastest_kernel(), nullptr});
  return {found.columns.begin(), found.columns.begin() + kBoard};
}

WorkEstimate estimate(const std::vector<Column>& columns, int threads, Kernel kernel,
                      ThreadStarter start_thread = try_start_thread) {
  EstimateOptions options;
  options.probes = kProbes;
  options.seed = 11;
  options.threads = threads;
  options.kernel = kernel;
  options.start_thread = std::move(start_thread);
  const EstimateResult result = estimate_work(kBoard, columns, options);
  EXPECT_EQ(result.status, EstimateStatus::kEstimated);
  return result.estimate;
}

void expect_same(const WorkEstimate& one, const WorkEstimate& other) {
  EXPECT_EQ(other.visits, one.visits);
  EXPECT_EQ(other.standard_error, one.standard_error);
  EXPECT_EQ(other.counted_visits, one.counted_visits);
  EXPECT_EQ(other.probes, one.probes);
  EXPECT_EQ(other.visits_999.low, one.visits_999.low);
  EXPECT_EQ(other.visits_999.high, one.visits_999.high);
}

TEST(WorkEstimateThreads, AnyNumberOfThreadsAndAnyKernelGiveTheSameEstimate) {
  const std::vector<Column> columns = first_solution();
  const WorkEstimate one = estimate(columns, 1, fastest_kernel());
  EXPECT_GT(one.standard_error, 0);
  EXPECT_GT(one.counted_visits, kBoard - 1);
  for (const Kernel kernel : kernels_that_run_here()) {
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + kernel_name(kernel));
      expect_same(one, estimate(columns, threads, kernel));
    }
  }
}

TEST(WorkEstimateThreads, ThreadsTheSystemRefusesChangeNothing) {
  const std::vector<Column> columns = first_solution();
  const WorkEstimate one = estimate(columns, 1, fastest_kernel());
  for (const int granted : {0, 1}) {
    SCOPED_TRACE(std::to_string(granted) + " helper threads granted");
    int started = 0;
    const ThreadStarter stingy = [&](std::function<void()> work) -> std::optional<std::thread> {
      if (started == granted) return std::nullopt;
      ++started;
      return std::thread(std::move(work));
    };
    expect_same(one, estimate(columns, 4, fastest_kernel(), stingy));
  }
}

}  // namespace
