#pragma once

#include <cstdint>
#include <span>

#include "called_off.h"
#include "unit.h"

struct SubtreeCount {
  // Row visits strictly below the unit's node in row-by-row order, up to and including the
  // visit of the last row that completes the unit's first solution, or all of them.
  std::int64_t visits = 0;
  bool has_solution = false;
};

// Counts the row visits below the units, taken in order, for a board of n, into counts (one per
// unit). Stops at the first unit whose subtree holds a solution: the counts of the units up to
// it are exact, those after it are not meaningful, and solution holds the columns of that
// unit's first solution from the unit's row on. Also stops, returning false, when called_off()
// answers true; it is asked every few thousand steps.
bool count_in_order(std::int32_t n, std::span<const Unit> units, std::span<SubtreeCount> counts,
                    Columns& solution, const CalledOff& called_off);
