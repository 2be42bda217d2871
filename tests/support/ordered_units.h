#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ordered_kernel.h"

// The first units of a board of n in search order, at most limit of them, with the nodes of
// the given row as units.
std::vector<Unit> units_in_order(std::int32_t n, std::int32_t row, std::size_t limit);

// Where the ordered kernel finds the first solution among units, with the visits below each
// unit before it; solution is units.size() when none holds one.
struct OrderedCounts {
  std::vector<std::int64_t> visits;  // per unit, up to and including the solution's
  std::size_t solution = 0;
  Columns columns{};
};
OrderedCounts count_one_by_one(std::int32_t n, const std::vector<Unit>& units);
