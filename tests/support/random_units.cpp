/*
 * Finds each unit by a depth-first walk from the empty board. All walks share one generator, so a
 * unit depends on the draws made before it.
 */
#include "support/random_units.h"

#include <random>
#include <utility>

namespace {

bool walk_down(std::int32_t n, std::int32_t row, std::int32_t depth, const Node& node,
               std::mt19937_64& random, Unit& found) {
  const Mask open = open_columns(node, board_mask(n));
  // Tested before the depth, so a found unit has at least one open column.
  if (open == 0) return false;
  if (depth == row) {
    found = {node, open};
    return true;
  }
  std::vector<Mask> bits;
  for (Mask rest = open; rest != 0; rest ^= lowest_bit(rest)) bits.push_back(lowest_bit(rest));
  // Fisher and Yates's shuffle, written out: the standard libraries' std::shuffle differ.
  for (std::size_t i = bits.size(); i > 1; --i) std::swap(bits[i - 1], bits[random() % i]);
  for (const Mask bit : bits) {
    if (walk_down(n, row, depth + 1, child_of(node, bit), random, found)) return true;
  }
  return false;
}

}  // namespace

std::vector<Unit> random_units(std::int32_t n, std::int32_t row, std::size_t count,
                               std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<Unit> units(count);
  // A walk fails only when the row has no such node, as for n = 3 and row 2; the unit then keeps
  // its default value.
  for (Unit& unit : units) walk_down(n, row, 0, Node{}, random, unit);
  return units;
}
