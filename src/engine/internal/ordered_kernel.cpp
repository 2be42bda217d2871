#include "ordered_kernel.h"

#include <array>
#include <bit>
#include <cassert>

#include "node_stack.h"
#include "x86_dispatch.h"

namespace {

// Each row holds at most one parent with columns still to visit, plus the child just pushed.
constexpr int kStackRoom = 64 + 2;

// Independent subtrees walked side by side in one loop, so that the latency of one walk's
// steps overlaps the others'.
constexpr int kStreams = 4;

// A walk of one unit: its stack (whose entries have open columns, never none) and what the
// order needs besides.
struct Stream : NodeStack<kStackRoom> {
  int size = 0;
  std::int64_t visits = 0;
  Mask solution = 0;  // non-zero once a visit of the last row found an open column
  int unit = -1;      // the unit being counted; -1 while parked
  // The column chosen in each row on the way to the node visited last. Not bytes: a store
  // through a character type may alias anything, and would make the compiler reload the
  // stream's other fields after every step.
  std::array<std::int32_t, 64> path{};
};

void set_bottom(Stream& stream, const Node& node, Mask open) {
  stream.occupied[0] = node.occupied;
  stream.rising[0] = node.rising;
  stream.falling[0] = node.falling;
  stream.open[0] = open;
  stream.size = 1;
}

void park(Stream& stream) {
  stream.size = 0;
  stream.unit = -1;
}

// The kernel. Invariants, per stream:
// - the stack holds nodes of the current unit's subtree, each with its open columns not
//   visited yet, never none; the top is the node whose lowest such column comes next in
//   row-by-row order, so the walk visits the subtree in exactly the order of the row-by-row
//   search, and its count at the first solution is that search's count;
// - each step visits one child: it puts the parent back with the rest of its open columns,
//   when any remain, then pushes the child, when the child's own open columns are row visits
//   (it stands above the last row and has an open column). Both entries are written whatever the
//   conditions, and only the size moves by them: the step has no branch on the data, which a
//   processor cannot predict in this search;
// - a visit of the last row that finds an open column completes a board: the unit has its
//   first solution, and the stream stops there. path then holds the columns of the rows from
//   the unit's on, because a walk in this order rewrites a row's entry each time it goes down
//   through that row.
// Inlined into each of the builds below, so that each compiles its population counts with the
// instructions it may use.
[[gnu::always_inline]] inline bool walk_in_order(std::int32_t n, std::span<const Unit> units,
                                                 std::span<Count> counts,
                                                 const CalledOff& called_off) {
  const Mask mask = board_mask(n);
  const int last_row = n - 1;
  std::array<Stream, kStreams> streams;
  std::size_t next_unit = 0;
  // Units from here on come after a solution and need no count.
  std::size_t cutoff = units.size();

  // Gives a stream the next unit with an open column, or parks it.
  auto refill = [&](Stream& stream) {
    while (next_unit < cutoff) {
      const std::size_t index = next_unit++;
      counts[index] = {};
      if (units[index].open == 0) continue;
      set_bottom(stream, units[index].node, units[index].open);
      stream.visits = 0;
      stream.solution = 0;
      stream.unit = static_cast<int>(index);
      return;
    }
    park(stream);
    stream.solution = 0;
  };

  // Records a stream's unit when it is done, and gives the stream its next one.
  auto finish_unit = [&](Stream& stream) {
    if (stream.unit >= 0) {
      const auto unit = static_cast<std::size_t>(stream.unit);
      Count& count = counts[unit];
      count.visits = stream.visits;
      count.found = stream.solution != 0;
      if (count.found && unit < cutoff) {
        cutoff = unit;
        for (int row = 0; row < last_row; ++row) count.columns[row] = stream.path[row];
        count.columns[last_row] = column_of(lowest_bit(stream.solution));
      }
    }
    refill(stream);
  };

  auto any_working = [&streams] {
    for (const Stream& stream : streams) {
      if (stream.unit >= 0) return true;
    }
    return false;
  };

  for (Stream& stream : streams) refill(stream);
  bool working = any_working();

  std::uint32_t rounds = 0;
  while (working) {
    bool attention = false;
    for (Stream& stream : streams) {
      // Skipping a parked stream is a branch that changes only when a unit ends, so it costs
      // next to nothing, and a lone working stream then runs at the speed of one.
      if (stream.unit < 0) continue;
      const int top = stream.size - 1;
      const Node parent = {stream.occupied[top], stream.rising[top], stream.falling[top]};
      const Mask open = stream.open[top];
      const Mask bit = lowest_bit(open);
      const Mask rest = open ^ bit;
      const Node child = child_of(parent, bit);
      const Mask child_open = open_columns(child, mask);
      const int child_row = std::popcount(child.occupied);
      ++stream.visits;
      stream.path[child_row - 1] = column_of(bit);
      // 0 - 1 is all ones and 0 - 0 is none: child_open is kept on the last row only.
      stream.solution = child_open & (Mask{0} - Mask{child_row == last_row});

      // The parent stays where it is; only its columns still to visit change.
      stream.open[top] = rest;
      int size = top + (rest != 0 ? 1 : 0);
      stream.occupied[size] = child.occupied;
      stream.rising[size] = child.rising;
      stream.falling[size] = child.falling;
      stream.open[size] = child_open;
      size += (child_open != 0) & (child_row < last_row);
      stream.size = size;
      attention |= (size == 0) | (stream.solution != 0);
    }
    if (attention) [[unlikely]] {
      for (Stream& stream : streams) {
        if (stream.size == 0 || stream.solution != 0) finish_unit(stream);
      }
      // A solution found just now makes the units after it moot, on every stream.
      for (Stream& stream : streams) {
        if (stream.unit >= 0 && static_cast<std::size_t>(stream.unit) > cutoff) refill(stream);
      }
      working = any_working();
    }
    if (++rounds == kRoundsPerCheck) {
      rounds = 0;
      if (called_off()) return false;
    }
  }
  return true;
}

#ifdef QUEENS_X86_KERNELS
QUEENS_TARGET("popcnt")
bool walk_with_popcnt(std::int32_t n, std::span<const Unit> units, std::span<Count> counts,
                      const CalledOff& called_off) {
  return walk_in_order(n, units, counts, called_off);
}
#endif

// For processors without a population-count instruction: the plain x86-64 of the oldest ones,
// and other architectures, where the compiler picks what the target has.
bool walk_portably(std::int32_t n, std::span<const Unit> units, std::span<Count> counts,
                   const CalledOff& called_off) {
  return walk_in_order(n, units, counts, called_off);
}

}  // namespace

bool count_in_order(std::int32_t n, std::span<const Unit> units, std::span<Count> counts,
                    const CalledOff& called_off) {
  assert(n >= 1 && n <= kMaxEngineBoard);
  assert(counts.size() >= units.size());
#ifdef QUEENS_X86_KERNELS
  static const bool has_popcnt = __builtin_cpu_supports("popcnt");
  if (has_popcnt) return walk_with_popcnt(n, units, counts, called_off);
#endif
  return walk_portably(n, units, counts, called_off);
}
