#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "search/subtree_counter.h"

struct LaneCount {
  // Row visits below all the units; meaningful only when no solution was found, since the
  // count stops at the first one it meets, in no particular order.
  std::int64_t visits = 0;
  bool has_solution = false;
};

// Whether this processor has the vector instructions the lane counter needs.
bool lane_counter_available();

// Counts the row visits below the units (which stand above the last row), taken together and in no
// particular order, and tells whether any of their subtrees holds a solution. Needs
// lane_counter_available(). Returns nothing when called_off() answers true; it is asked every few
// thousand steps.
std::optional<LaneCount> count_in_lanes(std::int32_t n, std::span<const Unit> units,
                                        const std::function<bool()>& called_off);
