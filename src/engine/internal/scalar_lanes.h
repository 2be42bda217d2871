#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "called_off.h"
#include "lanes.h"
#include "unit.h"

// Counts the row visits below the units (which stand above the last row), taken together and in
// no particular order, one node per step in each of several stacks, without vector instructions;
// and tells whether any of their subtrees holds a solution. Returns nothing when called_off()
// answers true. A 64-bit x86 processor with POPCNT, LZCNT and BMI2 counts each node's children
// at once and steps into no dead end; every other processor steps into every child.
std::optional<Count> count_in_scalar_lanes(std::int32_t n, std::span<const Unit> units,
                                           const CalledOff& called_off);

// The same by the walk that steps into every child, which every processor can run.
std::optional<Count> count_in_scalar_lanes_stepping_into_every_child(std::int32_t n,
                                                                     std::span<const Unit> units,
                                                                     const CalledOff& called_off);
