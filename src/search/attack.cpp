/*
 * Tests a square against the queens in the rows below it, by column and diagonal; row 0 is never
 * attacked.
 */
#include <cstdlib>

#include "board.h"
#include "search.h"

bool is_attacked(std::int32_t n, std::int32_t row, std::int32_t column) {
  for (std::int32_t i = 0; i < row; ++i) {
    for (std::int32_t k = 0; k < n; ++k) {
      if (!holds_queen(i, k)) continue;
      if (k == column || std::abs(i - row) == std::abs(k - column)) return true;
    }
  }
  return false;
}
