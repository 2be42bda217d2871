#pragma once

#include <array>

#include "bitboard.h"

// The stack of a walk one node at a time, one array per field: written and read back one word at
// a time, an entry never waits for a wider store to drain, and in a frame of its own the walk's
// top is the one register its entries are reached by. Entry i: a node and its open columns not
// visited yet.
template <int kRoom>
struct NodeStack {
  std::array<Mask, kRoom> occupied;
  std::array<Mask, kRoom> rising;
  std::array<Mask, kRoom> falling;
  std::array<Mask, kRoom> open;
};
