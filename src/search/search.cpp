#include "search/search.h"

#include "search/board.h"
#include "search/placement_stack.h"
#include "search/search_state.h"
#include "search/trace.h"

namespace {

void place_queen(Placement placement) {
  placement_stack.push(placement);
  ++queens_placed;
  board[placement.row][placement.column] = 1;
  if (trace_enabled) write_push_line(placement);
}

Placement take_back_queen() {
  const Placement placement = placement_stack.pop();
  --queens_placed;
  board[placement.row][placement.column] = 0;
  if (trace_enabled) write_pop_line(placement);
  return placement;
}

}  // namespace

bool solve_queens(std::int32_t n) {
  if (n > kMaxBoardSize) return false;
  board = Board{};
  placement_stack.clear();
  queens_placed = 0;
  move_count = 0;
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
