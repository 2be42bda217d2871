/*
 * Walks the tree depth first without recursion: untried[row] holds the open columns not yet tried
 * under nodes[row], so going back is just --row. Both arrays have 64 entries, so n must not exceed
 * 64.
 */
#include "plain_bitmask_search.h"

#include <array>

#include "bitboard.h"

std::int64_t plain_bitmask_search(std::int32_t n) {
  const Mask mask = board_mask(n);
  std::array<Node, 64> nodes{};
  std::array<Mask, 64> untried{};
  untried[0] = mask;
  std::int32_t row = 0;
  std::int64_t visits = 0;
  for (;;) {
    if (untried[row] == 0) {
      // Row 0 has no column left: the board has no solution, and the count covers the whole tree.
      if (row == 0) return visits;
      --row;
      continue;
    }
    const Mask bit = lowest_bit(untried[row]);
    untried[row] ^= bit;
    if (row + 1 == n) return visits;  // a queen in the last row: the first solution
    nodes[row + 1] = child_of(nodes[row], bit);
    untried[row + 1] = open_columns(nodes[row + 1], mask);
    ++row;
    ++visits;
  }
}
