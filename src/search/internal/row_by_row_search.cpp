/*
 * Backtracks in a loop without recursion: queens_placed is both the row to fill and the index into
 * nodes, so taking back a queen brings the earlier attacks back with nothing to undo.
 */
#include "row_by_row_search.h"

#include <array>

#include "bitboard.h"
#include "board.h"
#include "queen_moves.h"
#include "search_state.h"

bool solve_row_by_row(std::int32_t n) {
  const Mask mask = board_mask(n);
  // nodes[row]: what the queens of the rows below attack in that row.
  std::array<Node, kMaxBoardSize + 1> nodes{};
  std::int32_t candidate = 0;
  for (;;) {
    ++move_count;  // a candidate test
    const Mask bit = Mask{1} << candidate;
    if ((open_columns(nodes[queens_placed], mask) & bit) != 0) {
      nodes[queens_placed + 1] = child_of(nodes[queens_placed], bit);
      place_queen({queens_placed, candidate});
      if (queens_placed == n) return true;
      candidate = 0;
      continue;
    }
    if (candidate < n - 1) {
      ++candidate;
      continue;
    }
    for (;;) {
      ++move_count;  // a backtrack step
      // The first row has run out of columns, and this step is counted too: n = 2 ends after 6
      // tests and 3 backtrack steps.
      if (queens_placed < 1) return false;
      const Placement popped = take_back_queen();
      if (popped.column != n - 1) {
        candidate = popped.column + 1;
        break;
      }
    }
  }
}
