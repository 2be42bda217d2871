#include "part_policy.h"

#include <algorithm>

std::int32_t first_part_row(std::int32_t n) {
  // Some twenty rows above the last, where a subtree of a large board holds millions of row
  // visits, a millisecond of a core: small enough for any rank, and parts grow from there.
  return std::clamp(n - 20, 1, n - 3);
}

double target_part_seconds(double run_seconds, int ranks) {
  // Every rank finishes a part each part's length, so rank 0 takes ranks / length parts a
  // second at kRankZeroSecondsPerPart each: at this length it is a tenth busy.
  const double shortest = std::max(0.1, ranks * kRankZeroSecondsPerPart * 10);
  return std::clamp(run_seconds / 32, std::min(shortest, 10.0), 10.0);
}

std::int32_t next_part_row(std::int32_t n, std::int32_t row, double mean_seconds,
                           double target_seconds) {
  if (mean_seconds < target_seconds / 4 && row > 1) return row - 1;
  if (mean_seconds > target_seconds * 4 && row < n - 3) return row + 1;
  return row;
}
