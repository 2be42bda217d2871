#include "scalar_lanes.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <limits>

#include "node_stack.h"
#include "x86_dispatch.h"

namespace {

// Entry 0 of every stack is a sentinel, a node with every column taken and none open, which a
// step on an empty stack takes: it visits nothing and puts back only itself. Above it, each row
// holds at most one node, the parent kept with open columns left or the child just pushed.
constexpr int kStackRoom = 1 + 64 + 1;

// Independent subtrees walked side by side in one loop, so that each one's wait for the entry
// it wrote the step before is hidden by the others.
constexpr int kStreams = 4;
static_assert(kStackRoom < 1 << 7 && kStreams * 7 < 63, "a product of sizes fits a word");
// The walk that counts children keeps more in registers a step: on Zen 5 three streams beat
// two, four, five or six.
constexpr int kCountingStreams = 3;
static_assert(kCountingStreams * 7 < 63, "a product of sizes fits a word");

using Stack = NodeStack<kStackRoom>;

// The walk of the ordered kernel without what the order needs: no path, no row, no count per
// unit, and a stack whose sentinel stands for a stream that has nothing to do, so the step has
// no branch at all. Invariants, per stream:
// - every node on the stack above the sentinel has at most n - 1 queens, and its open columns
//   are those still to visit, never none; each is the row visit of the child placed there;
// - a step takes the top entry and visits its lowest open column: one visit, unless the top is
//   the sentinel, and a stack stays empty from the step that empties it to the round's end;
// - the parent stays where it is when it has open columns left (else the child takes its place),
//   and the child stays above it when it has an open column; a child on the last row with an
//   open column completes a board, and the full board its step makes the round after ends the
//   walk.
// Each node is visited once, whatever the order, so the count is that of the row-by-row search
// over whole subtrees.
//
// Inlined into each function that calls it, so that each copy is compiled for the instructions
// of its caller.
[[gnu::always_inline]] inline std::optional<Count> walk_in_scalar_lanes(
    std::int32_t n, std::span<const Unit> units, const CalledOff& called_off) {
  // One column outside the board at least, for the last-row test.
  assert(n >= 1 && n <= kMaxEngineBoard);
  const Mask outside = ~board_mask(n);
  std::array<Stack, kStreams> stacks;
  // Entries above the sentinel; the top one is at sizes[s]. Word-wide, as the index it is used
  // as, so that no step widens it.
  std::array<std::ptrdiff_t, kStreams> sizes{};
  std::size_t next_unit = 0;

  // Puts the next unit with an open column on an empty stack, and returns the stack's size: 0
  // when no unit is left. The sizes are not taken by reference, so that they stay in registers.
  auto refill = [&](Stack& stack) -> std::ptrdiff_t {
    while (next_unit < units.size()) {
      const Unit& unit = units[next_unit++];
      if (unit.open == 0) continue;
      assert(!on_last_row(unit.node.occupied | outside));  // the unit stands above the last row
      stack.occupied[1] = unit.node.occupied | outside;
      stack.rising[1] = unit.node.rising;
      stack.falling[1] = unit.node.falling;
      stack.open[1] = unit.open;
      return 1;
    }
    return 0;
  };

#pragma GCC unroll 8
  for (int stream = 0; stream < kStreams; ++stream) {
    Stack& stack = stacks[stream];
    stack.occupied[0] = ~Mask{0};
    stack.rising[0] = 0;
    stack.falling[0] = 0;
    stack.open[0] = 0;
    sizes[stream] = refill(stack);
  }

  Count count;
  Mask solutions = 0;
  // Streams with a unit: each visits once a round, until it runs dry at the end of a round.
  auto working_streams = [&sizes] {
    int working = 0;
    for (const std::ptrdiff_t size : sizes) working += size != 0 ? 1 : 0;
    return working;
  };
  int working = working_streams();
  while (working != 0) {
    for (std::uint32_t round = 0; round < kRoundsPerCheck; ++round) {
      count.visits += working;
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
        // A child with n - 1 queens and an open column, a solution, goes on the stack like any
        // other, and is stepped into the next round: its child, a full board, is the only node
        // with every column occupied but the sentinel's, which has no open column to visit.
        solutions |= child.occupied == ~Mask{0} ? open : 0;

        // The parent keeps its place when it has open columns left, else the child takes it.
        // On the sentinel, rest is none and the child is the sentinel again, written over it.
        stack.open[top] = rest;
        const std::ptrdiff_t below = top - (rest == 0 ? 1 : 0);
        stack.occupied[below + 1] = child.occupied;
        stack.rising[below + 1] = child.rising;
        stack.falling[below + 1] = child.falling;
        stack.open[below + 1] = child_open;
        // Only the sentinel's step makes -1, which stands for the sentinel again.
        const std::ptrdiff_t size = below + (child_open != 0 ? 1 : 0);
        sizes[stream] = size - (size >> std::numeric_limits<std::ptrdiff_t>::digits);
      }
      if (solutions != 0) {
        count.found = true;
        return count;
      }
      // Sizes are at most kStackRoom, so their product is 0 exactly when a stack ran dry.
      std::ptrdiff_t product = 1;
      for (const std::ptrdiff_t size : sizes) product *= size;
      const bool emptied = product == 0;
      if (emptied) [[unlikely]] {
#pragma GCC unroll 8
        for (int stream = 0; stream < kStreams; ++stream) {
          if (sizes[stream] == 0) sizes[stream] = refill(stacks[stream]);
        }
        working = working_streams();
        if (working == 0) break;
      }
    }
    if (working != 0 && called_off()) return std::nullopt;
  }
  return count;
}

// The open columns whose child has an open column itself, as branching_columns finds them, with
// no branch: x | 1 has the same highest bit as x when x has any, and when it has none the shift
// leaves none below, as `above` does.
inline Mask branching_columns_of(Mask open, Mask for_grandchildren) {
  const Mask above = (for_grandchildren | (~for_grandchildren + 1)) << 2;
  const Mask below = (~Mask{0} >> 2) >> std::countl_zero(for_grandchildren | 1);
  return open & (above | below);
}

// The walk above, where a population count is one instruction: a third of the row visits are
// dead ends, children without an open column, and this walk spends no step on them. A step
// makes one node, counts all its children at once, and puts it on the stack with only its
// children that have children of their own. Invariants, per stream:
// - every node on the stack above the sentinel has at most n - 1 queens, its children are
//   counted, and its columns still to step into, `open`, are children with an open column,
//   never none;
// - a step takes the top entry and makes the child of its lowest column still to step into:
//   the child has an open column, and completes a board when it has n - 1 queens, which ends
//   the walk; unless the top is the sentinel, and a stack stays empty from the step that
//   empties it to the round's end;
// - the parent stays where it is when it has columns left (else the child takes its place),
//   and the child stays above it when it has a column to step into.
// Each node is counted once, by its parent, whatever the order, so the count is that of the
// row-by-row search over whole subtrees.
[[gnu::always_inline]] inline std::optional<Count> walk_counting_children(
    std::int32_t n, std::span<const Unit> units, const CalledOff& called_off) {
  // One column outside the board at least, for the last-row test.
  assert(n >= 1 && n <= kMaxEngineBoard);
  const Mask outside = ~board_mask(n);
  std::array<Stack, kCountingStreams> stacks;
  // Entries above the sentinel; the top one is at sizes[s].
  std::array<std::ptrdiff_t, kCountingStreams> sizes{};
  std::size_t next_unit = 0;
  std::int64_t dealt = 0;  // the units' children

#pragma GCC unroll 8
  for (int stream = 0; stream < kCountingStreams; ++stream) {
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
      dealt += std::popcount(unit.open);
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
  for (int stream = 0; stream < kCountingStreams; ++stream) sizes[stream] = refill(stacks[stream]);

  const auto working = [&sizes] {
    bool any = false;
    for (const std::ptrdiff_t size : sizes) any = any || size != 0;
    return any;
  };
  std::int64_t counted = 0;
  // Bit 6 of p ^ (p + 1), p the occupied columns counted, is set only for p = 63: a node with
  // n - 1 queens and the columns outside the board. The sentinel's child has 64.
  Mask last_rows = 0;
  while (working()) {
    for (std::uint32_t round = 0; round < kRoundsPerCheck; ++round) {
#pragma GCC unroll 8
      for (int stream = 0; stream < kCountingStreams; ++stream) {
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
        const auto taken = static_cast<Mask>(std::popcount(child.occupied));
        last_rows |= taken ^ (taken + 1);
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
      if ((last_rows & 64) != 0) return Count{.visits = 0, .found = true};
      // Sizes are at most kStackRoom, so their product is 0 exactly when a stack ran dry.
      std::ptrdiff_t product = 1;
      for (const std::ptrdiff_t size : sizes) product *= size;
      if (product == 0) [[unlikely]] {
        for (int stream = 0; stream < kCountingStreams; ++stream) {
          if (sizes[stream] == 0) sizes[stream] = refill(stacks[stream]);
        }
        if (!working()) break;
      }
    }
    if (working() && called_off()) return std::nullopt;
  }
  return Count{.visits = dealt + counted, .found = false};
}

#if defined(QUEENS_X86_KERNELS) && !defined(__i386__)
// The population count, the leading zeros and BMI's shifts are one instruction each in processors
// since 2013 (Haswell, and AMD's since 2015); with the population count alone, the leading zeros
// by BSR made the walk no faster than the plain one.
#define QUEENS_COUNTING_TARGET "popcnt,lzcnt,bmi,bmi2"

// LZCNT is bit 5 of ECX in CPUID's leaf 0x80000001 (AMD's ABM, which Intel has too since
// Haswell); clang 14's __builtin_cpu_supports does not know it by name.
bool has_lzcnt() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 5)) != 0;
}

bool counting_walk_runs_here() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") && has_lzcnt() && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
}

[[gnu::noinline]] QUEENS_TARGET(QUEENS_COUNTING_TARGET) std::optional<Count> walk_counting_with_bmi(
    std::int32_t n, std::span<const Unit> units, const CalledOff& called_off) {
  return walk_counting_children(n, units, called_off);
}
#endif

#if defined(QUEENS_X86_KERNELS) && defined(__i386__) && !defined(__SSE2__)
// A 32-bit x86 program may only assume the i686, whose general registers hold 32 bits: each
// mask takes two of its seven and two instructions an operation, and the walk spills to memory.
// SSE2's registers hold a mask each, and the compiler keeps the masks there when it may use
// them: the walk runs some twice as fast, on every x86-64 processor and every x86 since 2001.
// The walk stays scalar, one node a step per stream, the same instructions as the 64-bit
// program's baseline.
[[gnu::noinline]] QUEENS_TARGET("sse2") std::optional<Count> walk_in_sse2_registers(
    std::int32_t n, std::span<const Unit> units, const CalledOff& called_off) {
  return walk_in_scalar_lanes(n, units, called_off);
}
#endif

}  // namespace

std::optional<Count> count_in_scalar_lanes(std::int32_t n, std::span<const Unit> units,
                                           const CalledOff& called_off) {
#if defined(QUEENS_X86_KERNELS) && defined(__i386__) && !defined(__SSE2__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) return walk_in_sse2_registers(n, units, called_off);
#endif
#if defined(QUEENS_X86_KERNELS) && !defined(__i386__)
  static const bool counts_children = counting_walk_runs_here();
  if (counts_children) return walk_counting_with_bmi(n, units, called_off);
#endif
  return walk_in_scalar_lanes(n, units, called_off);
}

std::optional<Count> count_in_scalar_lanes_stepping_into_every_child(std::int32_t n,
                                                                     std::span<const Unit> units,
                                                                     const CalledOff& called_off) {
  return walk_in_scalar_lanes(n, units, called_off);
}
