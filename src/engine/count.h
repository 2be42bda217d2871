#pragma once

#include <cstdint>
#include <span>

#include "unit.h"
#include "wide_count.h"

// What counting a part of the search tree finds, the one result from the kernels up to the
// programs: the part's row visits in row-by-row order, up to and including those on the way to
// its first solution when it holds one (found), or all of them; and that solution's columns,
// when the count pinned it down. One machine makes some 2e9 row visits a second, so 64 bits
// hold what it can count in a century; the moves, n + 1 per visit, are counted wide.
struct Count {
  std::int64_t visits = 0;
  bool found = false;
  Columns columns{};  // of the solution, when found: each row the part covers
};

// The moves the row-by-row search makes for the whole search's count. A row visit that ends in
// a backtrack has tested all n columns and then takes one backtrack step: n + 1 moves. The rows
// on the way to the solution stop at the solution's column c, after c + 1 tests. Without a
// solution the visit of the empty board fails as well.
WideCount moves_of(std::int32_t n, const Count& count);

// The same for a solution reached after the given row visits, however many.
WideCount moves_to_solution(std::int32_t n, WideCount visits, std::span<const Column> columns);
