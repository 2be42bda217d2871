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

#define QUEENS_AVX512 "avx512f,avx512vl,avx512dq,avx512bw,avx512cd,bmi,bmi2,popcnt"
// With the vector population count of the processors since 2019.
#define QUEENS_AVX512_POPCNT QUEENS_AVX512 ",avx512vpopcntdq"

bool avx512_lanes_run_here() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("bmi2") &&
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

// Compress as a permutation that a table gives for each 8-bit mask: one shuffle instead of two
// (VPCOMPRESSQ), and the one index vector serves every field. A row is the whole index vector,
// loaded as it stands: widened from bytes it would cost one more shuffle per step.
struct alignas(64) LaneIndices {
  std::uint64_t lane[8];
};

// kCompressions[m]: lane j gets the j-th lane set in m; the lanes after them get lane 0.
constexpr std::array<LaneIndices, 256> make_compressions() {
  std::array<LaneIndices, 256> table{};
  for (int mask = 0; mask < 256; ++mask) {
    int rank = 0;
    for (int lane = 0; lane < 8; ++lane) {
      if ((mask >> lane & 1) == 0) continue;
      table[mask].lane[rank] = static_cast<std::uint64_t>(lane);
      ++rank;
    }
  }
  return table;
}

constexpr std::array<LaneIndices, 256> kCompressions = make_compressions();

QUEENS_TARGET(QUEENS_AVX512) inline __m512i indices(const LaneIndices& row) {
  return _mm512_load_si512(&row);
}

// The takers get the entries from `entries` on, in lane order, each into the lowest taker not
// yet served: an expanding load, which reads only as many entries as there are takers (on Zen 5
// a few per cent faster than a whole vector loaded and permuted by a table's row).
QUEENS_TARGET(QUEENS_AVX512)
inline __m512i take(__m512i lanes, __mmask8 takers, const Mask* entries) {
  return _mm512_mask_expandloadu_epi64(lanes, takers, entries);
}

QUEENS_TARGET(QUEENS_AVX512) inline void put(Mask* entries, __m512i compression, __m512i lanes) {
  _mm512_storeu_si512(entries, _mm512_permutexvar_epi64(compression, lanes));
}

// The open columns of each lane, counted.
template <bool kVectorPopcount>
__m512i count_columns(__m512i set);

template <>
QUEENS_TARGET(QUEENS_AVX512_POPCNT)
inline __m512i count_columns<true>(__m512i set) {
  return _mm512_popcnt_epi64(set);
}

// Without the instruction: each byte's two halves looked up in a table of 16, and the bytes
// of each lane added up.
template <>
QUEENS_TARGET(QUEENS_AVX512)
inline __m512i count_columns<false>(__m512i set) {
  const __m512i table =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4));
  const __m512i low_half = _mm512_set1_epi8(0x0f);
  const __m512i low = _mm512_shuffle_epi8(table, _mm512_and_si512(set, low_half));
  const __m512i high =
      _mm512_shuffle_epi8(table, _mm512_and_si512(_mm512_srli_epi64(set, 4), low_half));
  return _mm512_sad_epu8(_mm512_add_epi8(low, high), _mm512_setzero_si512());
}

// Eight lanes, which keep a node from one step to the next; five groups with stacks of their
// own, stepped in turn, so that each one's wait on its own previous step (from its stack's top
// through the loads to its new top) is hidden by the others: four left the core waiting, six
// ran no faster. The expansion is one expanding load a field, the compression one permutation
// that serves every field, and a step has no mask of working lanes to keep.
//
// A third of the row visits are dead ends, children without an open column. A step counts
// every child of the node it makes at once, and steps only into those children that have
// children of their own (branching_columns), so no step is spent on a dead end.
template <bool kVectorPopcount>
struct Avx512Lanes {
  static constexpr int kLanes = 8;
  static constexpr int kGroups = 5;
  static constexpr bool kStepsOnlyToBranches = true;

  std::array<Lanes, kGroups> groups;  // `open`: the children still to step into
  // The largest of c | (c + 1) over the occupied columns c of the nodes the steps made: all
  // ones once one of them stands on the last row.
  __m512i largest;
  __m512i counted;  // the visits, lane by lane

  // One step of a group. Invariants:
  // - every node in a lane or on the stack has at most n - 1 queens, its children are counted,
  //   and its children still to step into, `open`, are children with an open column of their own;
  // - a lane with none left takes the top node of the stack, when there is one;
  // - each lane with a child to step into makes it, and counts the child's own children, each a
  //   row visit: the child goes on the stack when any of them has an open column in turn. A
  //   child with n - 1 queens and an open column is a solution; making one ends the walk.
  // Each node is counted once, by its parent, whatever the order, so the count is that of the
  // row-by-row search over whole subtrees.
  template <class Stride>
  QUEENS_TARGET(QUEENS_AVX512)
  void step(int group, Mask* base, Stride stride, std::ptrdiff_t& top) {
    using Stacks = KernelStacks<Avx512Lanes>;
    Lanes& lanes = groups[group];
    Mask* const entries = base + group * Stacks::kFields * stride;
    // Every idle lane takes an entry, the lowest of them the sentinels below the bottom when
    // the stack is short: a sentinel has nothing to step into, and its child, whose squares are
    // all attacked, has nothing open, so its lane counts nothing and puts nothing back. No mask
    // of working lanes is needed.
    const __mmask8 takers = _mm512_testn_epi64_mask(lanes.open, lanes.open);
    const std::ptrdiff_t bottom = top - std::popcount(_cvtmask8_u32(takers));
    const std::ptrdiff_t kept = bottom < 0 ? 0 : bottom;
    // The takers get the top entries, in lane order.
    // Every field's address is the one pointer and a multiple of the stride.
    Mask* const at = entries + bottom;
    lanes.occupied = take(lanes.occupied, takers, at + Stacks::kOccupied * stride);
    lanes.rising = take(lanes.rising, takers, at + Stacks::kRising * stride);
    lanes.falling = take(lanes.falling, takers, at + Stacks::kFalling * stride);
    lanes.open = take(lanes.open, takers, at + Stacks::kOpen * stride);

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
    counted = _mm512_add_epi64(counted, count_columns<kVectorPopcount>(open));
    // on_last_row, lane by lane; a sentinel's child has none occupied.
    largest = _mm512_max_epu64(
        largest, _mm512_or_si512(occupied, _mm512_sub_epi64(occupied, _mm512_set1_epi64(-1))));

    // branching_columns, lane by lane; a shift by 64 or more leaves none.
    const __m512i beyond = _mm512_ternarylogic_epi64(occupied, _mm512_slli_epi64(rising, 1),
                                                     _mm512_srli_epi64(falling, 1), 0x01);
    const __m512i above =
        _mm512_slli_epi64(_mm512_or_si512(beyond, _mm512_sub_epi64(zero, beyond)), 2);
    const __m512i below =
        _mm512_srlv_epi64(_mm512_set1_epi64(~Mask{0} >> 2), _mm512_lzcnt_epi64(beyond));
    const __m512i branching = _mm512_ternarylogic_epi64(open, above, below, 0xe0);  // a & (b | c)
    const __mmask8 pushed = _mm512_test_epi64_mask(branching, branching);

    // The children go where the entries taken were, but never over the sentinels.
    Mask* const to = entries + kept;
    const __m512i compression = indices(kCompressions[_cvtmask8_u32(pushed)]);
    put(to + Stacks::kOccupied * stride, compression, occupied);
    put(to + Stacks::kRising * stride, compression, rising);
    put(to + Stacks::kFalling * stride, compression, falling);
    put(to + Stacks::kOpen * stride, compression, branching);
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

  QUEENS_TARGET(QUEENS_AVX512) std::int64_t visits() const {
    return _mm512_reduce_add_epi64(counted);
  }
};

[[gnu::noinline, gnu::flatten]] QUEENS_TARGET(QUEENS_AVX512_POPCNT) Rounds
    run_avx512_rounds(Avx512Lanes<true>& lanes, KernelStacks<Avx512Lanes<true>>& stacks,
                      std::uint32_t& rounds_left) {
  return run_rounds(lanes, stacks, rounds_left);
}

[[gnu::noinline, gnu::flatten]] QUEENS_TARGET(QUEENS_AVX512) Rounds
    run_avx512_rounds(Avx512Lanes<false>& lanes, KernelStacks<Avx512Lanes<false>>& stacks,
                      std::uint32_t& rounds_left) {
  return run_rounds(lanes, stacks, rounds_left);
}

}  // namespace

std::optional<Count> count_in_avx512_lanes(std::int32_t n, std::span<const Unit> units,
                                           const CalledOff& called_off) {
  if (__builtin_cpu_supports("avx512vpopcntdq")) {
    return count_with<Avx512Lanes<true>>(n, units, called_off, run_avx512_rounds);
  }
  return count_in_avx512_lanes_counting_by_table(n, units, called_off);
}

std::optional<Count> count_in_avx512_lanes_counting_by_table(std::int32_t n,
                                                             std::span<const Unit> units,
                                                             const CalledOff& called_off) {
  return count_with<Avx512Lanes<false>>(n, units, called_off, run_avx512_rounds);
}
