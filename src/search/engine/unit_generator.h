#pragma once

#include <array>
#include <cstdint>

#include "bitboard.h"
#include "unit.h"

// A unit with where it stands in the search order.
struct OrderedUnit {
  Unit unit;
  // Row visits in rows 1 to the units' row made before this unit's subtree in row-by-row
  // order, its own visit included.
  std::int64_t visits_before = 0;
  std::array<std::int8_t, kMaxEngineBoard> columns{};  // of the rows above the unit
};

// Walks the top rows of the search tree in row-by-row order and hands out their nodes in row
// unit_row as units, counting every row visit above them, dead ends included.
class UnitGenerator {
 public:
  UnitGenerator(std::int32_t n, std::int32_t unit_row);

  // The next unit in search order; false once the top rows are exhausted.
  bool next(OrderedUnit& out);

  // Row visits of the top rows so far (all of them once next() has returned false).
  std::int64_t visits() const { return visits_; }

 private:
  Mask mask_;
  std::int32_t unit_row_;
  std::int32_t depth_ = 0;
  std::int64_t visits_ = 0;
  std::array<Node, kMaxEngineBoard + 1> nodes_{};
  std::array<Mask, kMaxEngineBoard + 1> open_{};  // of each node on the way, still to visit
  std::array<std::int8_t, kMaxEngineBoard> columns_{};
};
