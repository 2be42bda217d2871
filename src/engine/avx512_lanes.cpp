#include "avx512_lanes.h"

#include "x86_dispatch.h"

#if QUEENS_X86_DISPATCH
// g++ 12's own vector headers fill unused results with a self-initialised value, which it then
// reports as (maybe) uninitialised wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <vector>

#define QUEENS_LANES_TARGET __attribute__((target("avx512f,avx512vl,avx512dq,bmi,bmi2,popcnt")))

bool avx512_lanes_run_here() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt");
}

namespace {

constexpr int kLanes = 8;

// Groups of lanes with stacks of their own, stepped in turn: one group's step waits on its own
// previous step all the way through, so the others fill the time.
constexpr int kGroups = 3;

// Nodes waiting for a lane, one array per field so that eight of them load as one vector.
// Room for a whole vector always stands above the top: a lane takes its entries from the top,
// and a step writes all eight lanes' children there, of which only the live ones count.
class PendingStack {
 public:
  enum Field { kOccupied, kRising, kFalling, kOpen, kFields };

  PendingStack() { grow(); }
  // The fields point into the stack's own storage: a copy would write into the original.
  PendingStack(const PendingStack&) = delete;
  PendingStack& operator=(const PendingStack&) = delete;

  Mask* field(Field which) { return fields_[which]; }
  int top() const { return top_; }

  void set_top(int top) {
    top_ = top;
    if (static_cast<std::size_t>(top_) + kLanes > capacity_) [[unlikely]]
      grow();
  }

  void push(Mask occupied, Mask rising, Mask falling, Mask open) {
    fields_[kOccupied][top_] = occupied;
    fields_[kRising][top_] = rising;
    fields_[kFalling][top_] = falling;
    fields_[kOpen][top_] = open;
    set_top(top_ + 1);
  }

 private:
  void grow() {
    const std::size_t capacity = 2 * capacity_ + 4 * kLanes;
    std::vector<Mask> storage(kFields * capacity);
    for (int which = 0; which < kFields; ++which) {
      Mask* moved = storage.data() + which * capacity;
      std::copy_n(fields_[which], capacity_, moved);
      fields_[which] = moved;
    }
    storage_ = std::move(storage);
    capacity_ = capacity;
  }

  std::vector<Mask> storage_;
  std::array<Mask*, kFields> fields_{};
  std::size_t capacity_ = 0;
  int top_ = 0;
};

// One lane per node being worked on: the node and its open columns not yet visited.
struct Lanes {
  __m512i occupied;  // with the columns outside the board set, so they are never open
  __m512i rising;
  __m512i falling;
  __m512i open;
  __m512i visits;  // the steps each lane has worked, one visit each
  __mmask8 solutions;
};

QUEENS_LANES_TARGET inline __m512i take(__m512i lanes, __mmask8 takers, const Mask* entries) {
  return _mm512_mask_expand_epi64(lanes, takers, _mm512_loadu_si512(entries));
}

QUEENS_LANES_TARGET inline void put(Mask* entries, __mmask8 pushed, __m512i lanes) {
  _mm512_storeu_si512(entries, _mm512_maskz_compress_epi64(pushed, lanes));
}

// One step of a group of lanes with its own stack. Invariants:
// - every node in a lane or on the stack stands above the last row, and its open columns
//   still to visit are its `open`; each open column is a row visit of the child placed there;
// - a lane with no open column left takes the top node of the stack, when there is one;
// - each lane with an open column visits its lowest one, and counts that one visit: a child
//   with an open column goes on the stack, unless it stands on the last row, where an open
//   column completes a board.
// Each node is visited once, whatever the order, so the count is that of the row-by-row
// search over whole subtrees. Returns the lanes that worked.
[[gnu::always_inline]] QUEENS_LANES_TARGET inline __mmask8 step(Lanes& lanes,
                                                                PendingStack& pending) {
  using enum PendingStack::Field;
  const __mmask8 idle = _mm512_testn_epi64_mask(lanes.open, lanes.open);
  const unsigned wanted = std::popcount(static_cast<unsigned>(idle));
  const unsigned taken = std::min(wanted, static_cast<unsigned>(pending.top()));
  // The lowest idle lanes take the top entries, which stand first in the vector loaded.
  const auto takers = static_cast<__mmask8>(_pdep_u32((1U << taken) - 1, idle));
  const int top = pending.top() - static_cast<int>(taken);
  lanes.occupied = take(lanes.occupied, takers, pending.field(kOccupied) + top);
  lanes.rising = take(lanes.rising, takers, pending.field(kRising) + top);
  lanes.falling = take(lanes.falling, takers, pending.field(kFalling) + top);
  lanes.open = take(lanes.open, takers, pending.field(kOpen) + top);
  const __mmask8 working = _mm512_test_epi64_mask(lanes.open, lanes.open);

  // open & -open keeps the lowest open column alone (two's complement).
  const __m512i zero = _mm512_setzero_si512();
  const __m512i bit = _mm512_and_si512(lanes.open, _mm512_sub_epi64(zero, lanes.open));
  lanes.open = _mm512_xor_si512(lanes.open, bit);
  const __m512i occupied = _mm512_or_si512(lanes.occupied, bit);
  const __m512i rising = _mm512_slli_epi64(_mm512_or_si512(lanes.rising, bit), 1);
  const __m512i falling = _mm512_srli_epi64(_mm512_or_si512(lanes.falling, bit), 1);
  // ~(occupied | rising | falling): the columns outside the board are set in `occupied`, so
  // only squares of the board can be open.
  const __m512i open = _mm512_ternarylogic_epi64(occupied, rising, falling, 0x01);
  const __mmask8 live = _mm512_mask_test_epi64_mask(working, open, open);
  // c - -1 = c + 1 sets the lowest clear bit of c and clears the set bits below it, so
  // c | (c + 1) is all ones exactly when c has at most one clear bit. Every column outside the
  // board is set, so that is a child with n - 1 queens, which stands on the last row.
  const __m512i ones = _mm512_set1_epi64(-1);
  const __mmask8 last_row =
      _mm512_cmpeq_epi64_mask(_mm512_or_si512(occupied, _mm512_sub_epi64(occupied, ones)), ones);
  lanes.solutions |= live & last_row;
  const auto pushed = static_cast<__mmask8>(live & ~last_row);

  put(pending.field(kOccupied) + top, pushed, occupied);
  put(pending.field(kRising) + top, pushed, rising);
  put(pending.field(kFalling) + top, pushed, falling);
  put(pending.field(kOpen) + top, pushed, open);
  pending.set_top(top + std::popcount(static_cast<unsigned>(pushed)));
  lanes.visits = _mm512_mask_sub_epi64(lanes.visits, working, lanes.visits, ones);
  return working;
}

enum class Rounds { kWorking, kDone, kSolution };

// Steps every group a given number of rounds, or until they are done or meet a solution. The
// lanes are copied into locals, which no call crosses, so that they stay in registers.
[[gnu::noinline]] QUEENS_LANES_TARGET Rounds run_rounds(std::array<Lanes, kGroups>& state,
                                                        std::array<PendingStack, kGroups>& stacks,
                                                        std::uint32_t rounds) {
  std::array<Lanes, kGroups> groups = state;
  Rounds outcome = Rounds::kWorking;
  for (std::uint32_t round = 0; round < rounds; ++round) {
    __mmask8 working = 0;
    __mmask8 solutions = 0;
#pragma GCC unroll 8
    for (int group = 0; group < kGroups; ++group) {
      working |= step(groups[group], stacks[group]);
      solutions |= groups[group].solutions;
    }
    if (solutions != 0) {
      outcome = Rounds::kSolution;
      break;
    }
    if (working == 0) {
      outcome = Rounds::kDone;
      break;
    }
  }
  state = groups;
  return outcome;
}

}  // namespace

QUEENS_LANES_TARGET std::optional<LaneCount> count_in_avx512_lanes(std::int32_t n,
                                                                   std::span<const Unit> units,
                                                                   const CalledOff& called_off) {
  // One column outside the board at least, for the last-row test.
  assert(n >= 1 && n <= kMaxEngineBoard);
  const Mask outside = ~board_mask(n);
  LaneCount count;
  std::array<PendingStack, kGroups> stacks;
  // Units are dealt out in turn, so that the groups get about the same work.
  for (std::size_t i = 0; i < units.size(); ++i) {
    const Unit& unit = units[i];
    if (unit.open == 0) continue;
    assert(std::popcount(unit.node.occupied) < n - 1);  // the unit stands above the last row
    stacks[i % kGroups].push(unit.node.occupied | outside, unit.node.rising, unit.node.falling,
                             unit.open);
  }

  std::array<Lanes, kGroups> groups{};  // every lane idle, nothing counted
  for (;;) {
    const Rounds outcome = run_rounds(groups, stacks, kRoundsPerCheck);
    if (outcome == Rounds::kSolution) {
      count.has_solution = true;
      return count;
    }
    if (outcome == Rounds::kDone) break;
    if (called_off()) return std::nullopt;
  }
  for (const Lanes& lanes : groups) count.visits += _mm512_reduce_add_epi64(lanes.visits);
  return count;
}

#else

#include <cstdlib>

// Built for a processor or compiler without these instructions: the kernel never runs.
bool avx512_lanes_run_here() { return false; }

// Never called: a kernel that cannot run here cannot be chosen. Should it be, stopping is the
// one answer that cannot be wrong.
std::optional<LaneCount> count_in_avx512_lanes(std::int32_t, std::span<const Unit>,
                                               const CalledOff&) {
  std::abort();
}

#endif
