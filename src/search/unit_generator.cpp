/*
 * Walks the top rows depth first, lowest column first, keeping its place in per-row arrays between
 * calls, so that each call resumes where the last one returned.
 */
#include "search/unit_generator.h"

UnitGenerator::UnitGenerator(std::int32_t n, std::int32_t unit_row)
    : mask_(board_mask(n)), unit_row_(unit_row) {
  untried_[0] = mask_;
}

bool UnitGenerator::next(OrderedUnit& out) {
  for (;;) {
    if (untried_[depth_] == 0) {
      if (depth_ == 0) return false;
      --depth_;
      continue;
    }
    const Mask bit = lowest_bit(untried_[depth_]);
    // Cleared before going down, so that coming back to this row takes the next column.
    untried_[depth_] ^= bit;
    columns_[depth_] = static_cast<std::int8_t>(column_of(bit));
    const Node child = child_of(nodes_[depth_], bit);
    const Mask child_free = free_squares(child, mask_);
    ++visits_;
    if (child_free == 0) continue;  // a dead end: counted, and nothing below it
    if (depth_ + 1 == unit_row_) {
      out.unit = {child, child_free};
      out.visits_before = visits_;
      out.columns = columns_;
      // Returns without going deeper, so the next call tries the unit's siblings.
      return true;
    }
    ++depth_;
    nodes_[depth_] = child;
    untried_[depth_] = child_free;
  }
}
