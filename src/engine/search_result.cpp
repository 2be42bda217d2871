/*
 * Turns a finished search's visit count into a move count; a solved one adds column + 1 per row.
 */
#include "search_result.h"

std::int64_t moves_of(std::int32_t n, const SearchResult& result) {
  if (!result.found) return (n + 1) * (result.visits + 1);
  const std::int64_t failed_visits = result.visits - (n - 1);
  std::int64_t final_path_tests = 0;
  for (std::int32_t row = 0; row < n; ++row) final_path_tests += result.columns[row] + 1;
  return (n + 1) * failed_visits + final_path_tests;
}
