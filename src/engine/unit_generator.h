#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bitboard.h"
#include "unit.h"

// A unit with where it stands in the search order.
struct OrderedUnit {
  Unit unit;
  std::int32_t row = 0;  // the row its node fills, which is the number of queens above it
  // Row visits above the unit made before its subtree in row-by-row order, its own visit
  // included, counted from where the walk began.
  std::int64_t visits_before = 0;
  Columns columns{};  // of rows 0 to row - 1
};

// The node that queens in the given columns of rows 0 up make, when no two of them attack each
// other and each stands on a board of n; nothing otherwise.
std::optional<Node> node_of_path(std::int32_t n, std::span<const Column> path);

// Walks the top rows of the search tree in row-by-row order and hands out nodes as units,
// counting every row visit above them, dead ends included. A node becomes a unit once it stands
// in the unit row or below: the row may change at any time, and the units still cover every
// node below them exactly once, in search order.
class UnitGenerator {
 public:
  // The whole tree, from the empty board.
  UnitGenerator(std::int32_t n, std::int32_t unit_row);

  // Only the subtree below the node of path (a node_of_path with an open column, standing above
  // row n - 2), so units stand in rows below it.
  static UnitGenerator below(std::int32_t n, std::int32_t unit_row, std::span<const Column> path);

  // The rest of the whole tree after the node of path and its subtree, exactly as the walk goes
  // on once it has handed that node out as a unit (or passed it as a dead end); the visits are
  // counted from there. path must make a node (node_of_path); empty, it is the whole tree.
  static UnitGenerator after(std::int32_t n, std::int32_t unit_row, std::span<const Column> path);

  // The next unit in search order; false once the top rows are exhausted.
  bool next(OrderedUnit& out);

  // Units from now on stand in this row (lowest_unit_row() to n - 2), or below it while the
  // walk is below it.
  void set_unit_row(std::int32_t unit_row);
  std::int32_t unit_row() const { return unit_row_; }
  // The highest row units can stand in: the row below where the walk began.
  std::int32_t lowest_unit_row() const { return floor_ + 1; }

  // Row visits above the units so far (all of them once next() has returned false).
  std::int64_t visits() const { return visits_; }

 private:
  UnitGenerator(std::int32_t n, std::int32_t unit_row, std::int32_t floor);

  Mask mask_;
  [[maybe_unused]] std::int32_t n_;  // read by the checks of debug builds only
  std::int32_t floor_;  // the depth of the node the walk began below; it never climbs above it
  std::int32_t unit_row_;
  std::int32_t depth_;
  std::int64_t visits_ = 0;
  std::array<Node, kMaxEngineBoard + 1> nodes_{};
  std::array<Mask, kMaxEngineBoard + 1> open_{};  // of each node on the way, still to visit
  Columns columns_{};
};
