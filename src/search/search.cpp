#include "search.h"

#include <optional>

#include "board.h"
#include "parallel_search.h"
#include "queen_moves.h"
#include "row_by_row_search.h"
#include "search_state.h"
#include "threads.h"

namespace {

SolveOutcome outcome_of(bool solved) {
  return solved ? SolveOutcome::kSolved : SolveOutcome::kNoSolution;
}

}  // namespace

SolveOutcome solve_queens(std::int32_t n) {
  if (n > kMaxBoardSize) return SolveOutcome::kNoSolution;
  start_afresh();
  if (n <= 0) return SolveOutcome::kNoSolution;
  // The trace lists every push and pop in order, so it needs the search one move at a time;
  // boards below 4 are too small to be worth more.
  if (trace_enabled || n < kMinBoardSize) return outcome_of(solve_row_by_row(n));

  SearchOptions options;
  options.threads = usable_processors();
  options.kernel = search_kernel;
  options.progress = &search_progress;
  options.position = &search_position;
  options.called_off = search_called_off;
  const std::optional<Count> result = find_first_solution_below(n, {}, options);
  if (!result) return SolveOutcome::kCalledOff;
  if (!result->found) return SolveOutcome::kNoSolution;
  const std::optional<std::int64_t> moves = to_int64(moves_of(n, *result));
  if (!moves) return SolveOutcome::kMovesBeyond64Bits;
  for (std::int32_t row = 0; row < n; ++row) place_queen({row, result->columns[row]});
  move_count = *moves;
  return SolveOutcome::kSolved;
}
