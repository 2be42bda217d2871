#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "called_off.h"
#include "kernel.h"
#include "unit.h"

// What a kernel that counts in lanes finds below a run of units, which it walks in no particular
// order.
struct LaneCount {
  // Row visits below all the units; meaningful only when no solution was found, since the
  // walk stops at the first one it meets, which need not be the first in search order.
  std::int64_t visits = 0;
  bool has_solution = false;
};

// Counts the row visits below the units (which stand above the last row) with a kernel that
// counts in lanes and runs here, and tells whether any of their subtrees holds a solution. Returns
// nothing when called_off() answers true.
std::optional<LaneCount> count_in_lanes(Kernel kernel, std::int32_t n, std::span<const Unit> units,
                                        const CalledOff& called_off);
