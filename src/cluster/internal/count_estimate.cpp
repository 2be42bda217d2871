/*
 * Runs the work estimate in the background and turns it into progress text and closing warnings.
 * The constructor starts the estimate, and estimate() moves its result from the future into
 * result_ once, then builds the share from it. Progress calls only poll, so they never wait for a
 * running estimate, while after_the_end blocks until it is there.
 */
#include "count_estimate.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "cluster_texts.h"
#include "estimate_text.h"
#include "first_solution.h"

namespace {

EstimateResult estimated(std::int32_t n, const std::vector<Column>& solution, int threads) {
  EstimateOptions options;
  options.seed = kCountEstimateSeed;
  options.threads = threads;
  return estimate_work(n, solution, options);
}

std::string per_cent(double share, double half_width) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %% \u00b1 %.1f", share, half_width);
  return text;
}

}  // namespace

std::string WorkShare::text(double visits, double visits_per_second) {
  const double share = std::min(100.0, 100 * visits / estimate_.visits);
  shown_ = std::max(shown_, share);
  // The share's own interval, from the estimate's: the count over its ends.
  const double low = 100 * visits / estimate_.visits_95.high;
  // With an estimate of 1000, a 95 % interval of 800 to 1250 and 400 visits, the ends are 32 and
  // 50, which gives "40.0 % ± 9.0". The floor of 1 keeps a lower end of zero from dividing.
  const double high = 100 * visits / std::max(estimate_.visits_95.low, 1.0);
  std::string line = per_cent(shown_, std::min((high - low) / 2, 100.0));
  if (visits_per_second > 0) {
    const double left = std::max(estimate_.visits - visits, 0.0) / visits_per_second;
    line += ", " + duration_text(left) + " left";
  }
  return line;
}

std::string WorkShare::finished_text() {
  shown_ = 100;
  return per_cent(100, 0) + ", " + duration_text(0) + " left";
}

CountEstimate::CountEstimate(std::int32_t n, std::vector<Column> first_solution, int threads)
    : n_(n), first_solution_(std::move(first_solution)) {
  try {
    // std::async copies the arguments, so the thread does not touch this object's members. The
    // future's destructor waits for the thread, so destroying this object early can block.
    made_ = std::async(std::launch::async, estimated, n_, first_solution_, threads);
  } catch (const std::system_error&) {
    result_ = estimated(n_, first_solution_, 1);  // no thread to be had: made here, now
  }
}

const WorkEstimate* CountEstimate::estimate() {
  // get() leaves the future invalid, so valid() must be tested before waiting on it.
  if (!result_ && made_.valid() &&
      made_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    result_ = made_.get();
  }
  if (!result_ || result_->status != EstimateStatus::kEstimated) return nullptr;
  // Made once and kept, because the share remembers the highest percentage shown.
  if (!share_) share_.emplace(result_->estimate);
  return &result_->estimate;
}

std::string CountEstimate::progress(WideCount visits, double visits_per_second) {
  if (estimate() == nullptr) return "";
  return ", " + share_->text(static_cast<double>(visits), visits_per_second);
}

std::string CountEstimate::finished_progress() {
  if (estimate() == nullptr) return "";
  return ", " + share_->finished_text();
}

std::vector<std::string> CountEstimate::after_the_end(WideCount visits,
                                                      const std::vector<Column>& found) {
  if (!result_ && made_.valid()) result_ = made_.get();
  std::vector<std::string> lines;
  if (found != first_solution_) {
    lines.push_back(first_solution_differs(columns_text(found), columns_text(first_solution_)));
  }
  const WorkEstimate* made = estimate();
  const auto counted = static_cast<double>(visits);
  // Counts equal to either end are inside the interval.
  if (made != nullptr && (counted < made->visits_999.low || counted > made->visits_999.high)) {
    char interval[128];
    std::snprintf(interval, sizeof interval, "%.0f to %.0f", made->visits_999.low,
                  made->visits_999.high);
    lines.push_back(visits_outside_estimate(visits, interval));
  }
  return lines;
}
