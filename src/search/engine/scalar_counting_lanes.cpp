#include "scalar_counting_lanes.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <limits>

#include "node_stack.h"
#include "x86_dispatch.h"

#if QUEENS_X86_DISPATCH
// The population count is one instruction only with POPCNT; without it, a dozen.
#define QUEENS_SCALAR_COUNTING QUEENS_TARGET("popcnt")
#else
#define QUEENS_SCALAR_COUNTING
#endif

bool scalar_counting_lanes_run_here() {
#if QUEENS_X86_DISPATCH
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt");
#else
  return true;
#endif
}

namespace {

// Entry 0 of every stack is a sentinel, a node with every column taken and nothing to step into,
// which a step on an empty stack takes: its child is the sentinel again, with nothing open, and
// is written over it. Above it, each row holds at most one node.
constexpr int kStackRoom = 1 + 64 + 1;

// Independent subtrees walked side by side in one loop, so that each one's wait for the entry
// it wrote the step before is hidden by the others.
constexpr int kStreams = 4;
static_assert(kStackRoom < 1 << 7 && kStreams * 7 < 63, "a product of sizes fits a word");

using Stack = NodeStack<kStackRoom>;

// The open columns whose child has an open column itself, as branching_columns finds them, with
// no branch: x | 1 has the same highest bit as x when x has any, and when it has none the
// shift leaves none below, as `above` does.
inline Mask branching_columns_of(Mask open, Mask for_grandchildren) {
  const Mask above = (for_grandchildren | (~for_grandchildren + 1)) << 2;
  const Mask below = (~Mask{0} >> 2) >> std::countl_zero(for_grandchildren | 1);
  return open & (above | below);
}

}  // namespace

// A third of the row visits are dead ends, children without an open column. A step makes one
// node, counts all its children at once, and puts it on the stack with only its children that
// have children of their own, so no step is spent on a dead end. Invariants, per stream:
// - every node on the stack above the sentinel has at most n - 1 queens, its children are
//   counted, and its columns still to step into, `open`, are children with an open column, never
//   none;
// - a step takes the top entry and makes the child of its lowest column still to step into: the
//   child has an open column, and completes a board when it has n - 1 queens, which ends the
//   walk; unless the top is the sentinel, and a stack stays empty from the step that empties it
//   to the round's end;
// - the parent stays where it is when it has columns left (else the child takes its place), and
//   the child stays above it when it has a column to step into.
// Each node is counted once, by its parent, whatever the order, so the count is that of the
// row-by-row search over whole subtrees.
QUEENS_SCALAR_COUNTING std::optional<LaneCount> count_in_scalar_counting_lanes(
    std::int32_t n, std::span<const Unit> units, const CalledOff& called_off) {
  // One column outside the board at least, for the last-row test.
  assert(n >= 1 && n <= kMaxEngineBoard);
  const Mask outside = ~board_mask(n);
  std::array<Stack, kStreams> stacks;
  // Entries above the sentinel; the top one is at sizes[s]. Word-wide, as the index it is used
  // as, so that no step widens it.
  std::array<std::ptrdiff_t, kStreams> sizes{};
  std::size_t next_unit = 0;
  LaneCount count;

#pragma GCC unroll 8
  for (int stream = 0; stream < kStreams; ++stream) {
    Stack& stack = stacks[stream];
    stack.occupied[0] = ~Mask{0};
    stack.rising[0] = 0;
    stack.falling[0] = 0;
    stack.open[0] = 0;
  }

  // Counts the children of the units up to the next one with a child to step into, puts it on
  // an empty stack, and returns the stack's size: 0 when no unit is left.
  const auto refill = [&](Stack& stack) -> std::ptrdiff_t {
    while (next_unit < units.size()) {
      const Unit& unit = units[next_unit++];
      const Node node{unit.node.occupied | outside, unit.node.rising, unit.node.falling};
      assert(unit.open == 0 || !on_last_row(node.occupied));  // the unit stands above it
      count.visits += std::popcount(unit.open);
      const Mask to_step = branching_columns_of(unit.open, open_for_grandchildren(node));
      if (to_step == 0) continue;
      stack.occupied[1] = node.occupied;
      stack.rising[1] = node.rising;
      stack.falling[1] = node.falling;
      stack.open[1] = to_step;
      return 1;
    }
    return 0;
  };
  for (int stream = 0; stream < kStreams; ++stream) sizes[stream] = refill(stacks[stream]);

  const auto working = [&sizes] {
    bool any = false;
    for (const std::ptrdiff_t size : sizes) any = any || size != 0;
    return any;
  };
  std::int64_t counted = 0;
  bool solution = false;
  while (working()) {
    for (std::uint32_t round = 0; round < kRoundsPerCheck; ++round) {
#pragma GCC unroll 8
      for (int stream = 0; stream < kStreams; ++stream) {
        Stack& stack = stacks[stream];
        const std::ptrdiff_t top = sizes[stream];  // the sentinel when the stack is empty
        const Node parent = {stack.occupied[top], stack.rising[top], stack.falling[top]};
        const Mask open = stack.open[top];
        const Mask bit = lowest_bit(open);
        const Mask rest = open ^ bit;
        const Node child = child_of(parent, bit);
        // The columns outside the board are set in child.occupied, so only squares of the
        // board can be open.
        const Mask child_open = ~(child.occupied | child.rising | child.falling);
        counted += std::popcount(child_open);
        // n - 1 queens and the columns outside: one column clear. The sentinel has none.
        solution |= std::popcount(child.occupied) == std::numeric_limits<Mask>::digits - 1;
        const Mask to_step = branching_columns_of(child_open, open_for_grandchildren(child));

        // The parent keeps its place when it has columns left, else the child takes it. On the
        // sentinel, rest is none and the child is the sentinel again, written over it.
        stack.open[top] = rest;
        const std::ptrdiff_t below = top - (rest == 0 ? 1 : 0);
        stack.occupied[below + 1] = child.occupied;
        stack.rising[below + 1] = child.rising;
        stack.falling[below + 1] = child.falling;
        stack.open[below + 1] = to_step;
        // Only the sentinel's step makes -1, which stands for the sentinel again.
        const std::ptrdiff_t size = below + (to_step != 0 ? 1 : 0);
        sizes[stream] = size - (size >> std::numeric_limits<std::ptrdiff_t>::digits);
      }
      if (solution) return LaneCount{0, true};
      // Sizes are at most kStackRoom, so their product is 0 exactly when a stack ran dry.
      std::ptrdiff_t product = 1;
      for (const std::ptrdiff_t size : sizes) product *= size;
      if (product == 0) [[unlikely]] {
        for (int stream = 0; stream < kStreams; ++stream) {
          if (sizes[stream] == 0) sizes[stream] = refill(stacks[stream]);
        }
        if (!working()) break;
      }
    }
    if (working() && called_off()) return std::nullopt;
  }
  count.visits += counted;
  return count;
}
