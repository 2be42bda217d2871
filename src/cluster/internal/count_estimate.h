#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "unit.h"
#include "wide_count.h"
#include "work_estimate.h"

// The seed of the estimate a count given its first solution is followed by: always the same, so
// that every run of a count, however many ranks and threads it has, tells its share against the
// same estimate, and the share never goes back from one run to the next.
inline constexpr std::uint64_t kCountEstimateSeed = 0;

// How far a count has come against the estimate of its work: the row visits counted over the
// estimate, never more than 100 % and never less than shown before, with the half-width of its
// 95 % interval, and the time left at the rate given.
class WorkShare {
 public:
  explicit WorkShare(const WorkEstimate& estimate) : estimate_(estimate) {}

  // "37.2 % ± 0.4, 11 min left"; without the time when the rate is not known yet (0).
  std::string text(double visits, double visits_per_second);
  // At the end of the count: all of it, "100.0 % ± 0.0, 0.0 s left".
  std::string finished_text();

 private:
  WorkEstimate estimate_;
  double shown_ = 0;  // per cent
};

// A count given its first solution (--first-solution, kept in its checkpoint): the estimate of
// its work, made on a thread of its own while the count goes on, then its share on the progress
// line, and after the end what the count found against what it was given.
class CountEstimate {
 public:
  // threads: the estimate's, beside the count's own (the same seed estimates alike with any).
  CountEstimate(std::int32_t n, std::vector<Column> first_solution, int threads);

  // ", 37.2 % ± 0.4, 11 min left", for the progress line; nothing until the estimate is made, or
  // when it found the solution given is not the first.
  std::string progress(WideCount visits, double visits_per_second);
  std::string finished_progress();

  // The lines (without the program's name) that the end of the count calls for: the solution
  // found differs from the one given; the visits counted lie outside the estimate's 99.9 %
  // interval. Waits for the estimate.
  std::vector<std::string> after_the_end(WideCount visits, const std::vector<Column>& found);

 private:
  const WorkEstimate* estimate();  // once made, and of this solution

  std::int32_t n_;
  std::vector<Column> first_solution_;
  std::future<EstimateResult> made_;
  std::optional<EstimateResult> result_;
  std::optional<WorkShare> share_;
};
