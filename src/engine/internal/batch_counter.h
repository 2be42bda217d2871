#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "called_off.h"
#include "count.h"
#include "kernel.h"
#include "unit.h"

// A run of units counted in search order: the count below them, up to the first solution when
// there is one, whose columns it holds from the units' row on; and the unit it is in.
struct BatchCount {
  Count count;
  std::optional<std::size_t> solution_unit;  // set exactly when count.found
};

// Counts the row visits below a run of units in search order, up to the first solution among
// them, with the given kernel, which must run here. A vector kernel counts whole subtrees, and
// the ordered kernel walks only the unit that holds the first solution. found_solution, when
// given, is called as soon as the run is known to hold a solution, before that solution is
// pinned down. Returns nothing when called_off() answers true.
std::optional<BatchCount> count_batch(std::int32_t n, std::span<const Unit> units, Kernel kernel,
                                      const CalledOff& called_off,
                                      const std::function<void()>& found_solution = {});

// A way to count units in lanes, as count_in_lanes does with a kernel: the visits below them in
// no particular order, and whether any of their subtrees holds a solution.
using LaneCounter =
    std::function<std::optional<Count>(std::int32_t, std::span<const Unit>, const CalledOff&)>;

// The same as count_batch with a kernel that counts in lanes, given as the way it counts: so a
// benchmark can run a variant of a kernel that this processor would not be given.
std::optional<BatchCount> count_batch_in_lanes(std::int32_t n, std::span<const Unit> units,
                                               const LaneCounter& counter,
                                               const CalledOff& called_off,
                                               const std::function<void()>& found_solution = {});
