#include "unit_generator.h"

#include <cassert>

UnitGenerator::UnitGenerator(std::int32_t n, std::int32_t unit_row)
    : mask_(board_mask(n)), n_(n), unit_row_(unit_row) {
  assert(n >= 3 && n <= kMaxEngineBoard);
  set_unit_row(unit_row);
  open_[0] = mask_;
}

void UnitGenerator::set_unit_row(std::int32_t unit_row) {
  // A unit's children must be row visits above the last row's, which the kernels count apart.
  assert(unit_row >= 1 && unit_row <= n_ - 2);
  unit_row_ = unit_row;
}

bool UnitGenerator::next(OrderedUnit& out) {
  for (;;) {
    if (open_[depth_] == 0) {
      if (depth_ == 0) return false;
      --depth_;
      continue;
    }
    const Mask bit = lowest_bit(open_[depth_]);
    open_[depth_] ^= bit;
    columns_[depth_] = static_cast<std::int8_t>(column_of(bit));
    const Node child = child_of(nodes_[depth_], bit);
    const Mask child_open = open_columns(child, mask_);
    ++visits_;
    if (child_open == 0) continue;  // a dead end: counted, and nothing below it
    // Below the unit row only while the row has just moved up: the walk then finishes the
    // subtree it is in with deeper units before it climbs back to the new row.
    if (depth_ + 1 >= unit_row_) {
      out.unit = {child, child_open};
      out.row = depth_ + 1;
      out.visits_before = visits_;
      out.columns = columns_;
      return true;
    }
    ++depth_;
    nodes_[depth_] = child;
    open_[depth_] = child_open;
  }
}
