#pragma once

#include <cstdint>
#include <ostream>

#include "search.h"

// Writes the solution a search found for n: the heading line, the queens' coordinates, the
// move line and the picture, 2n + 7 lines in all. The result must be a solved one; n must lie
// within 4 to 50.
void print_solution_report(std::int32_t n, const SolveResult& result, std::ostream& out);
