#pragma once

#include <bit>
#include <cstdint>

// Squares of one board row as bits, column c at bit c; boards up to 63 fit one word with a
// column to spare, which the vector kernels rely on.
using Mask = std::uint64_t;

inline Mask board_mask(std::int32_t n) { return (Mask{1} << n) - 1; }

// What the queens placed so far attack in the next row to fill: the columns they occupy, and the
// two diagonals, shifted one column further at every row.
struct Node {
  Mask occupied = 0;  // the columns that hold a queen
  Mask rising = 0;    // diagonals that move one column right per row
  Mask falling = 0;   // diagonals that move one column left per row
};

// The open columns of a node: the squares of its row that nothing attacks. Every walk of the
// tree keeps, for each node on its way, the open columns it has not visited yet under this name.
inline Mask open_columns(const Node& node, Mask mask) {
  return mask & ~(node.occupied | node.rising | node.falling);
}

// The node after a queen is placed on the square given by bit.
inline Node child_of(const Node& node, Mask bit) {
  return {node.occupied | bit, (node.rising | bit) << 1, (node.falling | bit) >> 1};
}

// In unsigned arithmetic ~set + 1 is -set, which keeps the lowest set bit of set and flips
// every bit above it, so the two share only that bit. The vector kernels take it lane by lane.
inline Mask lowest_bit(Mask set) { return set & (~set + 1); }

// Whether a node stands on the last row, given its occupied columns with every column outside
// the board set (a board of 63 or fewer has one at least). c + 1 sets the lowest clear bit of c
// and clears the set bits below it, so c | (c + 1) is all ones exactly when c has at most one
// clear bit: a node with n - 1 queens. The vector kernels test their lanes the same way, as
// c | (c - -1) with a vector of ones.
inline bool on_last_row(Mask occupied_and_outside) {
  return (occupied_and_outside | (occupied_and_outside + 1)) == ~Mask{0};
}

inline std::int32_t column_of(Mask bit) { return std::countr_zero(bit); }

// The squares of the row after the next that a node's queens leave open, given its occupied
// columns with every column outside the board set. The child placed on bit has these open less
// the three squares its own queen attacks there: below it, and one column to either side.
inline Mask open_for_grandchildren(const Node& node) {
  return ~(node.occupied | node.rising << 1 | node.falling >> 1);
}

// The open columns whose child has an open column itself, given the open squares for the
// grandchildren: a child is a dead end exactly when every one of them lies within one column of
// its queen, so these are the open columns two or more columns away from one of them, at or
// above the lowest + 2 or at or below the highest - 2. set | -set keeps every bit from the
// lowest set bit up.
inline Mask branching_columns(Mask open, Mask for_grandchildren) {
  if (for_grandchildren == 0) return 0;
  const Mask above = (for_grandchildren | (~for_grandchildren + 1)) << 2;
  const Mask below = (~Mask{0} >> 2) >> std::countl_zero(for_grandchildren);
  return open & (above | below);
}
