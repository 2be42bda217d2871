#include "unit_generator.h"

#include <algorithm>
#include <cassert>

std::optional<Node> node_of_path(std::int32_t n, std::span<const Column> path) {
  if (n < 1 || n > kMaxEngineBoard || path.size() > static_cast<std::size_t>(n)) {
    return std::nullopt;
  }
  const Mask mask = board_mask(n);
  Node node;
  for (const Column column : path) {
    if (column < 0 || column >= n) return std::nullopt;
    const Mask bit = Mask{1} << column;
    if ((open_columns(node, mask) & bit) == 0) return std::nullopt;
    node = child_of(node, bit);
  }
  return node;
}

UnitGenerator::UnitGenerator(std::int32_t n, std::int32_t unit_row, std::int32_t floor)
    : mask_(board_mask(n)), n_(n), floor_(floor), unit_row_(unit_row), depth_(floor) {
  assert(n >= 3 && n <= kMaxEngineBoard);
  assert(floor >= 0 && floor <= n - 3);
  set_unit_row(unit_row);
}

UnitGenerator::UnitGenerator(std::int32_t n, std::int32_t unit_row)
    : UnitGenerator(n, unit_row, 0) {
  open_[0] = mask_;
}

UnitGenerator UnitGenerator::below(std::int32_t n, std::int32_t unit_row,
                                   std::span<const Column> path) {
  const auto floor = static_cast<std::int32_t>(path.size());
  UnitGenerator walk(n, std::max(unit_row, floor + 1), floor);
  const std::optional<Node> node = node_of_path(n, path);
  assert(node.has_value());
  walk.nodes_[floor] = *node;
  walk.open_[floor] = open_columns(*node, walk.mask_);
  std::copy(path.begin(), path.end(), walk.columns_.begin());
  return walk;
}

UnitGenerator UnitGenerator::after(std::int32_t n, std::int32_t unit_row,
                                   std::span<const Column> path) {
  UnitGenerator walk(n, unit_row);
  assert(node_of_path(n, path).has_value());
  // Each row on the way keeps the columns right of the path's one still to visit, as the walk
  // leaves them when it has just handed out the path's node.
  for (std::size_t row = 0; row < path.size(); ++row) {
    const Mask bit = Mask{1} << path[row];
    walk.open_[row] = open_columns(walk.nodes_[row], walk.mask_) & ~(bit | (bit - 1));
    walk.nodes_[row + 1] = child_of(walk.nodes_[row], bit);
    walk.columns_[row] = path[row];
  }
  walk.depth_ = path.empty() ? 0 : static_cast<std::int32_t>(path.size()) - 1;
  return walk;
}

void UnitGenerator::set_unit_row(std::int32_t unit_row) {
  // A unit's children must be row visits above the last row's, which the kernels count apart.
  assert(unit_row >= lowest_unit_row() && unit_row <= n_ - 2);
  unit_row_ = unit_row;
}

bool UnitGenerator::next(OrderedUnit& out) {
  for (;;) {
    if (open_[depth_] == 0) {
      if (depth_ == floor_) return false;
      --depth_;
      continue;
    }
    const Mask bit = lowest_bit(open_[depth_]);
    open_[depth_] ^= bit;
    columns_[depth_] = static_cast<Column>(column_of(bit));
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
