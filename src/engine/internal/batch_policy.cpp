/*
 * Picks the row where units stand and the number of units per batch from plain arithmetic on the
 * counts so far, keeping no state between calls.
 */
#include "batch_policy.h"

#include <algorithm>

namespace {

constexpr std::size_t kSmallestBatch = 16;
constexpr std::size_t kFirstBatch = 256;
constexpr std::size_t kLargestBatch = 16384;
constexpr std::int64_t kMostBatchVisits = std::int64_t{1} << 25;
// Between those sizes, a batch is this part of the units counted so far.
constexpr std::size_t kBatchShare = 32;

}  // namespace

std::int32_t first_unit_row(std::int32_t n, std::int32_t lowest) {
  // Board 27 starts at row 15 and board 28 at row 13, if lowest allows; lowest must not exceed n -
  // 2.
  return std::clamp(n - (n < 28 ? 12 : 15), lowest, n - 2);
}

std::int32_t next_unit_row(std::int32_t n, std::int32_t row, std::int64_t mean_visits,
                           std::int32_t lowest) {
  if (mean_visits < kFewestUnitVisits && row > lowest) return row - 1;
  if (mean_visits > kMostUnitVisits && row < n - 2) return row + 1;
  return row;
}

std::int64_t next_unit_visits(std::int64_t mean_visits, std::int64_t before) {
  return std::max<std::int64_t>({1, mean_visits, before / 2});
}

std::size_t batch_size(std::size_t units_counted, std::int64_t unit_visits) {
  const std::size_t by_units = std::clamp(units_counted / kBatchShare, kFirstBatch, kLargestBatch);
  // At 65536 visits per unit this gives 512 units; the max keeps a figure of zero from dividing.
  const auto by_visits =
      static_cast<std::size_t>(kMostBatchVisits / std::max<std::int64_t>(1, unit_visits));
  return std::clamp(std::min(by_units, by_visits), kSmallestBatch, kLargestBatch);
}
