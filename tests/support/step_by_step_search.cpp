#include "support/step_by_step_search.h"

#include "board.h"
#include "placement_stack.h"
#include "queen_moves.h"
#include "search.h"
#include "search_state.h"

bool solve_queens_step_by_step(std::int32_t n) {
  if (n > kMaxBoardSize) return false;
  start_afresh();
  if (n <= 0) return false;

  std::int32_t candidate = 0;
  for (;;) {
    ++move_count;  // a candidate test
    if (!is_attacked(n, queens_placed, candidate)) {
      place_queen({queens_placed, candidate});
      if (queens_placed == n) return true;
      candidate = 0;
      continue;
    }
    if (candidate < n - 1) {
      ++candidate;
      continue;
    }
    // The row has no free square left: take queens back until one has a column to its right.
    for (;;) {
      ++move_count;                         // a backtrack step
      if (queens_placed < 1) return false;  // only boards of 2 and 3 get here
      const Placement popped = take_back_queen();
      if (popped.column != n - 1) {
        candidate = popped.column + 1;
        break;
      }
    }
  }
}
