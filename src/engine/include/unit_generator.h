#pragma once

#include <array>
#include <cstdint>

#include "bitboard.h"
#include "unit.h"

// A unit with where it stands in the search order.
struct OrderedUnit {
  Unit unit;
  std::int32_t row = 0;  // the row its node fills, which is the number of queens above it
  // Row visits above the unit made before its subtree in row-by-row order, its own visit
  // included.
  std::int64_t visits_before = 0;
  std::array<std::int8_t, kMaxEngineBoard> columns{};  // of rows 0 to row - 1
};

// Walks the top rows of the search tree in row-by-row order and hands out nodes as units,
// counting every row visit above them, dead ends included. A node becomes a unit once it stands
// in the unit row or below: the row may change at any time, and the units still cover every
// node below them exactly once, in search order.
class UnitGenerator {
 public:
  UnitGenerator(std::int32_t n, std::int32_t unit_row);

  // The next unit in search order; false once the top rows are exhausted.
  bool next(OrderedUnit& out);

  // Units from now on stand in this row (1 to n - 2), or below it while the walk is below it.
  void set_unit_row(std::int32_t unit_row);
  std::int32_t unit_row() const { return unit_row_; }

  // Row visits above the units so far (all of them once next() has returned false).
  std::int64_t visits() const { return visits_; }

 private:
  Mask mask_;
  [[maybe_unused]] std::int32_t n_;  // read by the checks of debug builds only
  std::int32_t unit_row_;
  std::int32_t depth_ = 0;
  std::int64_t visits_ = 0;
  std::array<Node, kMaxEngineBoard + 1> nodes_{};
  std::array<Mask, kMaxEngineBoard + 1> open_{};  // of each node on the way, still to visit
  std::array<std::int8_t, kMaxEngineBoard> columns_{};
};
