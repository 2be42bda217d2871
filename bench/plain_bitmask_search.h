#pragma once

#include <cstdint>

// The baseline the engine is measured against: the plain one-thread bitmask search, with three
// masks, the lowest free column first, and one step per row visit. Returns the row visits below
// the empty board up to and including the way to the first solution, which is what
// find_first_solution reports as visits.
std::int64_t plain_bitmask_search(std::int32_t n);
