#pragma once

#include <array>
#include <cstdint>

#include "bitboard.h"

// The largest board the engine takes: its rows must fit a word with one column to spare.
inline constexpr std::int32_t kMaxEngineBoard = 63;

// A node of the search tree whose subtree is counted as one piece of work.
struct Unit {
  Node node;
  Mask open = 0;  // the node's open columns, all still to visit
};

// A queen's column on its row, counted from 0.
using Column = std::int8_t;

// The queens' columns of the rows of a board, from row 0.
using Columns = std::array<Column, kMaxEngineBoard + 1>;
