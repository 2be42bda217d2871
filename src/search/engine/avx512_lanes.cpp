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
  __mmask8 solutions;
};

// Expand and compress as permutations that a table gives for each 8-bit mask: one shuffle each
// instead of two, and the one index vector serves every field.
struct alignas(8) LaneIndices {
  std::uint8_t lane[8];
};

// kExpansions[m]: lane i, when set in m, takes the entry that has as many lanes of m below it.
// kCompressions[m]: lane j gets the j-th lane set in m; the lanes after them get lane 0.
constexpr std::array<LaneIndices, 256> make_indices(bool expand) {
  std::array<LaneIndices, 256> table{};
  for (int mask = 0; mask < 256; ++mask) {
    int rank = 0;
    for (int lane = 0; lane < 8; ++lane) {
      if ((mask >> lane & 1) == 0) continue;
      if (expand) {
        table[mask].lane[lane] = static_cast<std::uint8_t>(rank);
      } else {
        table[mask].lane[rank] = static_cast<std::uint8_t>(lane);
      }
      ++rank;
    }
  }
  return table;
}

constexpr std::array<LaneIndices, 256> kExpansions = make_indices(true);
constexpr std::array<LaneIndices, 256> kCompressions = make_indices(false);

QUEENS_TARGET(QUEENS_AVX512) inline __m512i indices(const LaneIndices& row) {
  return _mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&row)));
}

QUEENS_TARGET(QUEENS_AVX512)
inline __m512i take(__m512i lanes, __mmask8 takers, __m512i expansion, const Mask* entries) {
  return _mm512_mask_permutexvar_epi64(lanes, takers, expansion, _mm512_loadu_si512(entries));
}

QUEENS_TARGET(QUEENS_AVX512) inline void put(Mask* entries, __m512i compression, __m512i lanes) {
  _mm512_storeu_si512(entries, _mm512_permutexvar_epi64(compression, lanes));
}

// Eight lanes, which keep a node from one step to the next; four groups with stacks of their
// own, stepped in turn: one group's step waits on its own previous step all the way through, from
// its stack's top to the entries it loads back, so the others fill the time (three left the core
// waiting, five ran out of registers). The step is bound by the shuffles of port 5 and by that
// wait: a node leaves the stack with three fields, not four, and the expansion and compression
// are each one permutation that serves every field.
struct Avx512Lanes {
  static constexpr int kLanes = 8;
  static constexpr int kGroups = 4;
  // A node on the stack has every open column still to visit: they follow from the others.
  static constexpr int kFields = 3;

  std::array<Lanes, kGroups> groups;
  std::int64_t made;  // the visits

  // One step of a group. Invariants:
  // - every node in a lane or on the stack stands above the last row, and its open columns
  //   still to visit are its `open`; each open column is a row visit of the child placed there;
  // - a lane with no open column left takes the top node of the stack, when there is one, with
  //   all its open columns;
  // - each lane with an open column visits its lowest one, and counts that one visit: a child
  //   with an open column goes on the stack, unless it stands on the last row, where an open
  //   column completes a board.
  // Each node is visited once, whatever the order, so the count is that of the row-by-row
  // search over whole subtrees.
  QUEENS_TARGET(QUEENS_AVX512)
  int step(int group, Mask* entries, std::ptrdiff_t stride, int& top) {
    using Stacks = KernelStacks<Avx512Lanes>;
    Lanes& lanes = groups[group];
    Mask* const occupied_at = entries + Stacks::kOccupied * stride;
    Mask* const rising_at = entries + Stacks::kRising * stride;
    Mask* const falling_at = entries + Stacks::kFalling * stride;
    const __mmask8 idle = _mm512_testn_epi64_mask(lanes.open, lanes.open);
    const unsigned wanted = std::popcount(static_cast<unsigned>(idle));
    const unsigned taken = std::min(wanted, static_cast<unsigned>(top));
    // The lowest idle lanes take the top entries, which stand first in the vector loaded.
    const unsigned taking = _pdep_u32((1U << taken) - 1, idle);
    const auto takers = static_cast<__mmask8>(taking);
    const __m512i expansion = indices(kExpansions[taking]);
    const int bottom = top - static_cast<int>(taken);
    lanes.occupied = take(lanes.occupied, takers, expansion, occupied_at + bottom);
    lanes.rising = take(lanes.rising, takers, expansion, rising_at + bottom);
    lanes.falling = take(lanes.falling, takers, expansion, falling_at + bottom);
    lanes.open = _mm512_mask_mov_epi64(
        lanes.open, takers,
        _mm512_ternarylogic_epi64(lanes.occupied, lanes.rising, lanes.falling, 0x01));
    // Every lane works but those idle that took nothing: entries on the stack have open columns.
    const __mmask8 working = _knot_mask8(_kandn_mask8(takers, idle));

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
    const __mmask8 live = _mm512_mask_test_epi64_mask(working, open, open);
    // on_last_row, lane by lane.
    const __m512i ones = _mm512_set1_epi64(-1);
    const __mmask8 last_row =
        _mm512_cmpeq_epi64_mask(_mm512_or_si512(occupied, _mm512_sub_epi64(occupied, ones)), ones);
    lanes.solutions |= live & last_row;
    const auto pushed = static_cast<__mmask8>(live & ~last_row);

    const __m512i compression = indices(kCompressions[pushed]);
    put(occupied_at + bottom, compression, occupied);
    put(rising_at + bottom, compression, rising);
    put(falling_at + bottom, compression, falling);
    top = bottom + std::popcount(static_cast<unsigned>(pushed));
    const int worked = std::popcount(_cvtmask8_u32(working));
    made += worked;
    return worked;
  }

  QUEENS_TARGET(QUEENS_AVX512) bool found_solution() const {
    __mmask8 solutions = 0;
    for (const Lanes& lanes : groups) solutions |= lanes.solutions;
    return solutions != 0;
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
