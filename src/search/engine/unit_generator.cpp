/*
 * A depth-first walk that can be paused: the path from the root stays in the members, so each call
 * to next resumes where the last one stopped.
 */
#include "unit_generator.h"

#include <cassert>

UnitGenerator::UnitGenerator(std::int32_t n, std::int32_t unit_row)
    : mask_(board_mask(n)), unit_row_(unit_row) {
  assert(n >= 2 && n <= kMaxEngineBoard);
  assert(unit_row >= 1 && unit_row < n);
  open_[0] = mask_;
}

bool UnitGenerator::next(OrderedUnit& out) {
  for (;;) {
    if (open_[depth_] == 0) {
      if (depth_ == 0) return false;
      --depth_;
      continue;
    }
    const Mask bit = lowest_bit(open_[depth_]);
    // Cleared before the descent, so a return to this row goes on with the next column.
    open_[depth_] ^= bit;
    columns_[depth_] = static_cast<std::int8_t>(column_of(bit));
    const Node child = child_of(nodes_[depth_], bit);
    const Mask child_open = open_columns(child, mask_);
    ++visits_;
    if (child_open == 0) continue;  // a dead end: counted, and nothing below it
    // With unit_row 1, the root's children are units already and depth_ stays 0.
    if (depth_ + 1 == unit_row_) {
      out.unit = {child, child_open};
      out.visits_before = visits_;
      out.columns = columns_;
      return true;
    }
    ++depth_;
    nodes_[depth_] = child;
    open_[depth_] = child_open;
  }
}
