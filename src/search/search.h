#pragma once

#include <cstdint>

#include "unit.h"
#include "wide_count.h"

// True when a queen in one of rows 0 to row - 1 stands in the same column as the square or on
// one of its two diagonals. Reads all n cells of every earlier row; changes nothing.
bool is_attacked(std::int32_t n, std::int32_t row, std::int32_t column);

// How a search ended. The search decides nothing else: what the program then writes, and the
// status it ends with, are the caller's.
enum class SolveOutcome {
  kSolved,      // the first solution is on the board
  kNoSolution,  // nothing is on the board
  // search_called_off answered true before the search ended: nothing is on the board.
  kCalledOff,
};

// What a search found, handed to whoever reports it.
struct SolveResult {
  SolveOutcome outcome = SolveOutcome::kNoSolution;
  Columns columns{};    // when solved: the first solution's, of rows 0 to n - 1
  WideCount moves = 0;  // when solved: the moves of the row-by-row search, however many
};

// Finds the first solution for n, the one whose columns from row 0 up are smallest in
// lexicographic order, and leaves it on the board and in the placement stack, with
// queens_placed = n and move_count = the moves of the row-by-row search, or the most it holds
// when they are more (the result has them all). No solution is left when n is 0 or less (which
// clears everything), 2 or 3 (which have none), or above 50 (which does not fit, and changes
// nothing).
SolveResult solve_queens(std::int32_t n);
