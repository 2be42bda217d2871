#pragma once

#include <cstdint>
#include <ostream>
#include <span>

#include "unit.h"
#include "wide_count.h"

// Writes the report of a solution: the heading line, the queens' coordinates, the move line
// and the picture of the board, 2n + 7 lines in all. columns holds the queen's column of each
// of the rows 0 to n - 1, counted from 0; a row whose column lies outside the board shows no
// queen. Every line with a queen or a border ends with a flush, as the program has always
// written it; a failed write only leaves out's state failed, and the report runs to its end.
void write_solution_report(std::ostream& out, std::int32_t n, std::span<const Column> columns,
                           WideCount moves);
