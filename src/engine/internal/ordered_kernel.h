#pragma once

#include <cstdint>
#include <span>

#include "called_off.h"
#include "count.h"
#include "unit.h"

// Counts the row visits strictly below the units' nodes, taken in order, for a board of n, into
// counts (one per unit). Stops at the first unit whose subtree holds a solution: the counts of
// the units up to it are exact, those after it are not meaningful, and that unit's count holds
// the columns of its first solution from the unit's row on. Also stops, returning false, when
// called_off() answers true; it is asked every few thousand steps.
bool count_in_order(std::int32_t n, std::span<const Unit> units, std::span<Count> counts,
                    const CalledOff& called_off);
