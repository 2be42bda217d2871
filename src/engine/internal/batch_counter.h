#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "called_off.h"
#include "kernel.h"
#include "unit.h"

struct BatchCount {
  // Row visits below the units, up to the first solution when there is one.
  std::int64_t visits = 0;
  std::optional<std::size_t> solution_unit;  // the first unit whose subtree holds a solution
  Columns solution_columns{};                // of that solution, from the units' row on
};

// Counts the row visits below a run of units in search order, up to the first solution among
// them, with the given kernel, which must run here. A vector kernel counts whole subtrees, and
// the ordered kernel walks only the unit that holds the first solution. found_solution, when
// given, is called as soon as the run is known to hold a solution, before that solution is
// pinned down. Returns nothing when called_off() answers true.
std::optional<BatchCount> count_batch(std::int32_t n, std::span<const Unit> units, Kernel kernel,
                                      const CalledOff& called_off,
                                      const std::function<void()>& found_solution = {});
