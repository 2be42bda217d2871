/*
 * Turns row visits into moves, pricing failed visits apart from those on the final path.
 */
#include "count.h"

#include <cassert>

WideCount moves_to_solution(std::int32_t n, WideCount visits, std::span<const Column> columns) {
  assert(visits >= static_cast<WideCount>(n - 1));
  // The empty board's visit is not in visits, so n - 1 lie on the final path: n = 4, 7 visits and
  // columns 1, 3, 0, 2 give 5 * 4 + 10 = 30.
  const WideCount failed_visits = visits - static_cast<WideCount>(n - 1);
  WideCount final_path_tests = 0;
  for (std::int32_t row = 0; row < n; ++row) {
    final_path_tests += static_cast<WideCount>(columns[static_cast<std::size_t>(row)] + 1);
  }
  return static_cast<WideCount>(n + 1) * failed_visits + final_path_tests;
}

WideCount moves_of(std::int32_t n, const Count& count) {
  const auto visits = static_cast<WideCount>(count.visits);
  if (!count.found) return static_cast<WideCount>(n + 1) * (visits + 1);
  return moves_to_solution(n, visits, count.columns);
}
