#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "called_off.h"
#include "lanes.h"
#include "unit.h"

// Counts the row visits below the units (which stand above the last row), taken together and in
// no particular order, one node per step in each of several stacks, with the instructions every
// processor has; and tells whether any of their subtrees holds a solution. Returns nothing when
// called_off() answers true.
std::optional<Count> count_in_scalar_lanes(std::int32_t n, std::span<const Unit> units,
                                           const CalledOff& called_off);
