#pragma once

#include <cstdint>

// True when a queen in one of rows 0 to row - 1 stands in the same column as the square or on
// one of its two diagonals. Reads all n cells of every earlier row; changes nothing.
bool is_attacked(std::int32_t n, std::int32_t row, std::int32_t column);

// Finds the first solution for n, the one whose columns from row 0 up are smallest in
// lexicographic order, and leaves it on the board and in the placement stack, with
// queens_placed = n and move_count = the moves of the row-by-row search. Returns false when it
// leaves no solution: n of 0 or less clears everything, 2 and 3 have none, and above 50 does not
// fit and changes nothing.
bool solve_queens(std::int32_t n);
