#include "search.h"

#include <cstdlib>
#include <iostream>
#include <optional>

#include "board.h"
#include "parallel_search.h"
#include "queen_moves.h"
#include "row_by_row_search.h"
#include "search_state.h"
#include "threads.h"

bool solve_queens(std::int32_t n) {
  if (n > kMaxBoardSize) return false;
  start_afresh();
  if (n <= 0) return false;
  // The trace lists every push and pop in order, so it needs the search one move at a time;
  // boards below 4 are too small to be worth more.
  if (trace_enabled || n < kMinBoardSize) return solve_row_by_row(n);

  const SearchResult result = find_first_solution(
      n, {usable_processors(), search_kernel, &search_progress, &search_position});
  // Every board from 4 up has a solution. Should the engine ever say otherwise, no board is
  // better than a wrong one.
  if (!result.found) {
    std::cerr << "queens: internal error: the search for N = " << n
              << " ended without a solution\n";
    std::exit(3);
  }
  // 64 bits count the moves of years of this machine's search at N = 50; beyond them, no count
  // is better than a wrong one.
  const std::optional<std::int64_t> moves = to_int64(moves_of(n, result));
  if (!moves) {
    std::cerr << "queens: the number of moves for N = " << n << " is beyond 64 bits\n";
    std::exit(2);
  }
  for (std::int32_t row = 0; row < n; ++row) place_queen({row, result.columns[row]});
  move_count = *moves;
  return true;
}
