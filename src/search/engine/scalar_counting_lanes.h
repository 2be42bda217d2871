#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "called_off.h"
#include "lanes.h"
#include "unit.h"

// Whether this processor runs the kernel below: on x86-64 it needs POPCNT, without which its
// population counts would cost more than the steps they save; elsewhere it is portable code.
bool scalar_counting_lanes_run_here();

// Counts the row visits below the units (which stand above the last row), taken together and in
// no particular order, as count_in_scalar_lanes does, but counting each node's children at once
// and stepping only into those with children of their own; and tells whether any of their
// subtrees holds a solution. Returns nothing when called_off() answers true.
std::optional<LaneCount> count_in_scalar_counting_lanes(std::int32_t n,
                                                        std::span<const Unit> units,
                                                        const CalledOff& called_off);
