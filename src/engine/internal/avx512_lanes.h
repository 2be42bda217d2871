#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "called_off.h"
#include "lanes.h"
#include "unit.h"

// Whether this processor has the AVX-512 and BMI2 instructions the kernel needs.
bool avx512_lanes_run_here();

// Counts the row visits below the units (which stand above the last row), taken together and in
// no particular order, and tells whether any of their subtrees holds a solution. Needs
// avx512_lanes_run_here(). Returns nothing when called_off() answers true.
std::optional<Count> count_in_avx512_lanes(std::int32_t n, std::span<const Unit> units,
                                           const CalledOff& called_off);

// The same, with the population count the kernel uses where the processor has no vector one,
// which every processor that runs the kernel can run.
std::optional<Count> count_in_avx512_lanes_counting_by_table(std::int32_t n,
                                                             std::span<const Unit> units,
                                                             const CalledOff& called_off);
