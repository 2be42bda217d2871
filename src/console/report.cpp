/*
 * Adapts a solved search result to the arguments of write_solution_report.
 */
#include "report.h"

#include <cassert>
#include <span>

#include "solution_report.h"

void print_solution_report(std::int32_t n, const SolveResult& result, std::ostream& out) {
  assert(result.outcome == SolveOutcome::kSolved);
  // Only the first n columns belong to this board.
  write_solution_report(out, n, std::span(result.columns).first(static_cast<std::size_t>(n)),
                        result.moves);
}
