#include "part_policy.h"

#include <algorithm>

#include "batch_policy.h"

std::int32_t first_part_row(std::int32_t n) {
  // Some rows above where the search starts its units, each of which holds a few thousand row
  // visits: a part starts with millions, a millisecond of a core.
  return std::clamp(first_unit_row(n, 1) - 6, 1, n - 3);
}

double target_part_seconds(double run_seconds) { return std::clamp(run_seconds / 32, 0.1, 10.0); }

std::int32_t next_part_row(std::int32_t n, std::int32_t row, double mean_seconds,
                           double target_seconds) {
  if (mean_seconds < target_seconds / 4 && row > 1) return row - 1;
  if (mean_seconds > target_seconds * 4 && row < n - 3) return row + 1;
  return row;
}
