#include "search.h"

#include <limits>
#include <optional>

#include "board.h"
#include "parallel_search.h"
#include "queen_moves.h"
#include "row_by_row_search.h"
#include "search_state.h"
#include "threads.h"

namespace {

// The solution the row-by-row search left on the board, with its moves.
SolveResult left_on_the_board(std::int32_t n, bool solved) {
  SolveResult result;
  if (!solved) return result;
  result.outcome = SolveOutcome::kSolved;
  for (std::int32_t row = 0; row < n; ++row) {
    for (std::int32_t column = 0; column < n; ++column) {
      if (holds_queen(row, column)) result.columns[row] = static_cast<Column>(column);
    }
  }
  result.moves = static_cast<WideCount>(move_count);
  return result;
}

}  // namespace

SolveResult solve_queens(std::int32_t n) {
  if (n > kMaxBoardSize) return {};
  start_afresh();
  if (n <= 0) return {};
  // The trace lists every push and pop in order, so it needs the search one move at a time;
  // boards below 4 are too small to be worth more.
  if (trace_enabled || n < kMinBoardSize) return left_on_the_board(n, solve_row_by_row(n));

  SearchOptions options;
  options.threads = usable_processors();
  options.kernel = search_kernel;
  options.progress = &search_progress;
  options.position = &search_position;
  options.called_off = search_called_off;
  const std::optional<Count> count = find_first_solution_below(n, {}, options);
  if (!count) return {SolveOutcome::kCalledOff};
  if (!count->found) return {};
  SolveResult result{SolveOutcome::kSolved, count->columns, moves_of(n, *count)};
  for (std::int32_t row = 0; row < n; ++row) place_queen({row, result.columns[row]});
  // The program's count holds 64 bits; a count beyond them keeps the most it holds.
  move_count = to_int64(result.moves).value_or(std::numeric_limits<std::int64_t>::max());
  return result;
}
