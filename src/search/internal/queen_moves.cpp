/*
 * Placing and taking back change the stack, queens_placed and the board together, so the three
 * agree between calls; move_count is left to the search.
 */
#include "queen_moves.h"

#include "board.h"
#include "search_state.h"
#include "trace.h"

void start_afresh() {
  board = Board{};
  placement_stack.clear();
  queens_placed = 0;
  move_count = 0;
  search_progress.store(0, std::memory_order_relaxed);
  search_position.clear();
}

void place_queen(Placement placement) {
  placement_stack.push(placement);
  ++queens_placed;
  board[placement.row][placement.column] = 1;
  if (trace_enabled) write_push_line(placement);
}

Placement take_back_queen() {
  // The pop is unchecked, so at least one queen must be placed.
  const Placement placement = placement_stack.pop();
  --queens_placed;
  board[placement.row][placement.column] = 0;
  if (trace_enabled) write_pop_line(placement);
  return placement;
}
