#pragma once

#include <array>
#include <cstdint>

#include "board_limits.h"  // kMinBoardSize and kMaxBoardSize

// Cells indexed [row][column] from 0; a cell holds 1 where a queen stands and 0 elsewhere.
// Row 0 is the bottom row of the printed picture.
using Board = std::array<std::array<std::int32_t, kMaxBoardSize>, kMaxBoardSize>;

// The one board of the program; only the search writes it.
extern Board board;

// A cell counts as a queen only when it holds exactly 1.
inline bool holds_queen(std::int32_t row, std::int32_t column) { return board[row][column] == 1; }
