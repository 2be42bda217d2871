#pragma once

#include <cstdint>
#include <ostream>

// Writes the solution the search left on the board: the heading line, the queens' coordinates,
// the move line and the picture, 2n + 7 lines in all. Reads only; n must lie within 4 to 50.
void print_solution_report(std::int32_t n, std::ostream& out);
