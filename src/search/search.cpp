#include "search/search.h"

#include <thread>

#include "search/board.h"
#include "search/parallel_search.h"
#include "search/queen_moves.h"
#include "search/row_by_row_search.h"
#include "search/search_state.h"

namespace {

int available_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

}  // namespace

bool solve_queens(std::int32_t n) {
  if (n > kMaxBoardSize) return false;
  start_afresh();
  if (n <= 0) return false;
  // The trace lists every push and pop in order, so it needs the search one move at a time;
  // boards below 4 are too small to be worth more.
  if (trace_enabled || n < kMinBoardSize) return solve_row_by_row(n);

  const SearchResult result = find_first_solution(n, available_threads(), &search_progress);
  for (std::int32_t row = 0; row < n; ++row) place_queen({row, result.columns[row]});
  move_count = moves_of(n, result);
  return true;
}
