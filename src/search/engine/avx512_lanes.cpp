#include "avx512_lanes.h"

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
#include <cstdint>

#include "lane_driver.h"
#include "x86_dispatch.h"

static_assert(QUEENS_X86_DISPATCH, "built for x86-64 with GCC or clang only");

#define QUEENS_AVX512 "avx512f,avx512vl,avx512dq,bmi,bmi2,popcnt"

bool avx512_lanes_run_here() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt");
}

namespace {

// One lane per node being worked on: the node and its open columns not yet visited.
struct Lanes {
  __m512i occupied;  // with the columns outside the board set, so they are never open
  __m512i rising;
  __m512i falling;
  __m512i open;
};

// Expand and compress as permutations that a table gives for each 8-bit mask: one shuffle each
// instead of two, and the one index vector serves every field. A row is the whole index vector,
// loaded as it stands: widened from bytes it would cost one more shuffle per step.
struct alignas(64) LaneIndices {
  std::uint64_t lane[8];
};

// kIndices[kExpand][m]: lane i, when set in m, takes the entry that has as many lanes of m
// below it. kIndices[kCompress][m]: lane j gets the j-th lane set in m; the lanes after them get
// lane 0. One table, so that one register reaches both.
enum IndexKind { kExpand, kCompress };

constexpr std::array<std::array<LaneIndices, 256>, 2> make_indices() {
  std::array<std::array<LaneIndices, 256>, 2> table{};
  for (int mask = 0; mask < 256; ++mask) {
    int rank = 0;
    for (int lane = 0; lane < 8; ++lane) {
      if ((mask >> lane & 1) == 0) continue;
      table[kExpand][mask].lane[lane] = static_cast<std::uint64_t>(rank);
      table[kCompress][mask].lane[rank] = static_cast<std::uint64_t>(lane);
      ++rank;
    }
  }
  return table;
}

constexpr std::array<std::array<LaneIndices, 256>, 2> kIndices = make_indices();

QUEENS_TARGET(QUEENS_AVX512) inline __m512i indices(const LaneIndices& row) {
  return _mm512_load_si512(&row);
}

QUEENS_TARGET(QUEENS_AVX512)
inline __m512i take(__m512i lanes, __mmask8 takers, __m512i expansion, const Mask* entries) {
  return _mm512_mask_permutexvar_epi64(lanes, takers, expansion, _mm512_loadu_si512(entries));
}

QUEENS_TARGET(QUEENS_AVX512) inline void put(Mask* entries, __m512i compression, __m512i lanes) {
  _mm512_storeu_si512(entries, _mm512_permutexvar_epi64(compression, lanes));
}

// Eight lanes, which keep a node from one step to the next; five groups with stacks of their
// own, stepped in turn, so that each one's wait on its own previous step is hidden by the
// others (four left the core waiting, six ran out of registers). The step is bound by vector
// ports 0 and 5, which every vector instruction and every move between mask and integer
// registers needs: a node leaves the stack with three fields, not four, the expansion and
// compression are each one permutation that serves every field, and a step has no mask of
// working lanes to keep.
struct Avx512Lanes {
  static constexpr int kLanes = 8;
  static constexpr int kGroups = 5;
  // A node on the stack has every open column still to visit: they follow from the others.
  static constexpr int kFields = 3;

  std::array<Lanes, kGroups> groups;
  // The largest occupied columns of any node a step made: all ones once a board is complete.
  __m512i largest;
  std::int64_t made;  // the visits

  // One step of a group. Invariants:
  // - every node in a lane or on the stack has at most n - 1 queens, and its open columns
  //   still to visit are its `open`; each open column is a row visit of the child placed there;
  // - a lane with no open column left takes the top node of the stack, when there is one, with
  //   all its open columns;
  // - each lane with an open column visits its lowest one, and counts that one visit: a child
  //   with an open column goes on the stack. A child with n - 1 queens and an open column is a
  //   solution, whose own child, a full board, is the only node with every column occupied;
  //   making one ends the walk.
  // Each node is visited once, whatever the order, so the count is that of the row-by-row
  // search over whole subtrees.
  QUEENS_TARGET(QUEENS_AVX512)
  void step(int group, Mask* entries, std::ptrdiff_t stride, std::ptrdiff_t& top) {
    using Stacks = KernelStacks<Avx512Lanes>;
    Lanes& lanes = groups[group];
    // Every idle lane takes an entry, the lowest of them the sentinels below the bottom when
    // the stack is short: a sentinel has nothing open, so its lane stays idle and puts nothing
    // back, and no mask of working lanes is needed.
    const __mmask8 takers = _mm512_testn_epi64_mask(lanes.open, lanes.open);
    const std::ptrdiff_t bottom = top - std::popcount(_cvtmask8_u32(takers));
    // Every lane visits but those that took a sentinel, which only a short stack gives.
    std::ptrdiff_t kept = bottom;
    made += kLanes;
    if (bottom < 0) [[unlikely]] {
      made += bottom;
      kept = 0;
    }
    // The takers get the top entries, which stand first in the vector loaded, in lane order.
    // Every field's address is the one pointer and a multiple of the stride.
    Mask* const at = entries + bottom;
    const __m512i expansion = indices(kIndices[kExpand][_cvtmask8_u32(takers)]);
    lanes.occupied = take(lanes.occupied, takers, expansion, at + Stacks::kOccupied * stride);
    lanes.rising = take(lanes.rising, takers, expansion, at + Stacks::kRising * stride);
    lanes.falling = take(lanes.falling, takers, expansion, at + Stacks::kFalling * stride);
    lanes.open = _mm512_mask_mov_epi64(
        lanes.open, takers,
        _mm512_ternarylogic_epi64(lanes.occupied, lanes.rising, lanes.falling, 0x01));

    // lowest_bit, lane by lane.
    const __m512i zero = _mm512_setzero_si512();
    const __m512i bit = _mm512_and_si512(lanes.open, _mm512_sub_epi64(zero, lanes.open));
    lanes.open = _mm512_xor_si512(lanes.open, bit);
    const __m512i occupied = _mm512_or_si512(lanes.occupied, bit);
    const __m512i rising = _mm512_slli_epi64(_mm512_or_si512(lanes.rising, bit), 1);
    const __m512i falling = _mm512_srli_epi64(_mm512_or_si512(lanes.falling, bit), 1);
    // ~(occupied | rising | falling): the columns outside the board are set in `occupied`, so
    // only squares of the board can be open.
    const __m512i open = _mm512_ternarylogic_epi64(occupied, rising, falling, 0x01);
    const __mmask8 pushed = _mm512_test_epi64_mask(open, open);
    // A sentinel's lane has none occupied.
    largest = _mm512_max_epu64(largest, occupied);

    // The children go where the entries taken were, but never over the sentinels.
    Mask* const to = entries + kept;
    const __m512i compression = indices(kIndices[kCompress][_cvtmask8_u32(pushed)]);
    put(to + Stacks::kOccupied * stride, compression, occupied);
    put(to + Stacks::kRising * stride, compression, rising);
    put(to + Stacks::kFalling * stride, compression, falling);
    top = kept + std::popcount(_cvtmask8_u32(pushed));
  }

  QUEENS_TARGET(QUEENS_AVX512) bool idle() const {
    __m512i open = groups[0].open;
    for (const Lanes& lanes : groups) open = _mm512_or_si512(open, lanes.open);
    return _mm512_test_epi64_mask(open, open) == 0;
  }

  QUEENS_TARGET(QUEENS_AVX512) bool found_solution() const {
    return _mm512_cmpeq_epi64_mask(largest, _mm512_set1_epi64(-1)) != 0;
  }

  std::int64_t visits() const { return made; }
};

[[gnu::noinline, gnu::flatten]] QUEENS_TARGET(QUEENS_AVX512) Rounds
    run_avx512_rounds(Avx512Lanes& lanes, KernelStacks<Avx512Lanes>& stacks,
                      std::uint32_t& rounds_left) {
  return run_rounds(lanes, stacks, rounds_left);
}

}  // namespace

std::optional<LaneCount> count_in_avx512_lanes(std::int32_t n, std::span<const Unit> units,
                                               const CalledOff& called_off) {
  return count_with<Avx512Lanes>(n, units, called_off, run_avx512_rounds);
}
