#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "search/subtree_counter.h"

struct BatchCount {
  // Row visits below the units, up to the first solution when there is one.
  std::int64_t visits = 0;
  std::optional<std::size_t> solution_unit;  // the first unit whose subtree holds a solution
  Columns columns{};                         // of that solution, from the units' row on
};

// Counts the row visits below a run of units in search order, up to the first solution among
// them. With use_lanes, whole subtrees are counted in vector lanes, and the ordered kernel only
// walks the unit that holds the first solution. Returns nothing when called_off() answers true.
std::optional<BatchCount> count_batch(std::int32_t n, std::span<const Unit> units, bool use_lanes,
                                      const std::function<bool()>& called_off);
