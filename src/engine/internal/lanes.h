#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "called_off.h"
#include "count.h"
#include "kernel.h"
#include "unit.h"

// Counts the row visits below the units (which stand above the last row) with a kernel that
// counts in lanes and runs here, walking them in no particular order, and tells whether any of
// their subtrees holds a solution (found). The visits are meaningful only when none does, since
// the walk stops at the first solution it meets, which need not be the first in search order;
// the count never holds a solution's columns. Returns nothing when called_off() answers true.
std::optional<Count> count_in_lanes(Kernel kernel, std::int32_t n, std::span<const Unit> units,
                                    const CalledOff& called_off);
