#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "unit.h"

// Nodes with an open column in the given row of a board of n, each found by its own walk down
// that tries the open columns of every row in a random order (and backs out of dead ends), so
// that they lie anywhere in the tree, far below what the units of a search reach. The same
// seed gives the same nodes.
std::vector<Unit> random_units(std::int32_t n, std::int32_t row, std::size_t count,
                               std::uint64_t seed);
