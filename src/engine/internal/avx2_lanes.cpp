#include "avx2_lanes.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "lane_driver.h"
#include "x86_dispatch.h"

#define QUEENS_AVX2 "avx2,popcnt"

bool avx2_lanes_run_here() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

namespace {

constexpr int kLanes = 4;

// Row m: the 32-bit indices that move the 64-bit lanes not set in m, in order, to the front, as
// AVX-512's compress does, and how many those are. The lanes after them are left as they come:
// they land above the stack's new top, or under the entries put back after them. A row fills a
// cache line, so a step reads one line for each.
struct alignas(64) Compression {
  std::int32_t index[2 * kLanes];
  std::int64_t kept;
};

constexpr std::array<Compression, 1 << kLanes> make_compressions() {
  std::array<Compression, 1 << kLanes> compressions{};
  for (int mask = 0; mask < 1 << kLanes; ++mask) {
    int to = 0;
    for (int lane = 0; lane < kLanes; ++lane) {
      if ((mask >> lane & 1) != 0) continue;
      compressions[mask].index[2 * to] = 2 * lane;
      compressions[mask].index[2 * to + 1] = 2 * lane + 1;
      ++to;
    }
    compressions[mask].kept = to;
  }
  return compressions;
}

constexpr std::array<Compression, 1 << kLanes> kCompressions = make_compressions();

QUEENS_TARGET(QUEENS_AVX2) inline __m256i load(const Mask* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

QUEENS_TARGET(QUEENS_AVX2)
inline void put(Mask* at, const Compression& compression, __m256i lanes) {
  const __m256i indices = _mm256_load_si256(reinterpret_cast<const __m256i*>(compression.index));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_permutevar8x32_epi32(lanes, indices));
}

// The lanes whose 64 bits are all set in all_or_none, as the bits of a mask.
QUEENS_TARGET(QUEENS_AVX2) inline unsigned lanes_where(__m256i all_or_none) {
  return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(all_or_none)));
}

// Four lanes, none of which keeps a node from one step to the next; eight groups with stacks of
// their own, stepped in turn: each step waits on its group's previous step all the way through,
// from the stack's top to the stores it loads back, so the other groups fill the time (on Zen 5
// eight beat six by some 8 %, and seven, nine or ten by 2 to 4 %).
//
// A step is bound by its vector work (eight shuffles of it on port 5) and by its eight stores.
// What it needs beside them is kept to a dozen instructions: each field's address is the group's
// top and a constant (the stride is fixed), a step counts its visits as kLanes but for the
// sentinels, which only a short stack hands it, and a compression's row holds its count.
struct Avx2Lanes {
  static constexpr int kLanes = ::kLanes;
  static constexpr int kGroups = 8;
  static constexpr bool kStepsOnlyToBranches = false;

  __m256i solutions;  // all ones in a lane whose step made a full board
  std::int64_t made;

  // One step of a group. Invariants:
  // - every node on the stack has at most n - 1 queens, and its open columns are those still to
  //   visit, never none; each is the row visit of the child placed there;
  // - a step takes the top kLanes entries (sentinels below the bottom) and visits the lowest
  //   open column of each, so every lane but a sentinel's makes exactly one visit;
  // - it puts back, from the lowest entry taken on, the parents with open columns left, then
  //   the children with an open column, in lane order. A child with n - 1 queens and an open
  //   column is a solution, whose own child, a full board, is the only node with every column
  //   occupied: making one ends the walk.
  // Each node is visited once, whatever the order, so the count is that of the row-by-row
  // search over whole subtrees. Children go on top so that the walk goes deep first and the
  // stack stays short.
  template <class Stride>
  QUEENS_TARGET(QUEENS_AVX2)
  void step(int group, Mask* base, Stride stride, std::ptrdiff_t& top) {
    using Stacks = KernelStacks<Avx2Lanes>;
    const std::ptrdiff_t occupied_at = (group * Stacks::kFields + Stacks::kOccupied) * stride;
    const std::ptrdiff_t rising_at = (group * Stacks::kFields + Stacks::kRising) * stride;
    const std::ptrdiff_t falling_at = (group * Stacks::kFields + Stacks::kFalling) * stride;
    const std::ptrdiff_t open_at = (group * Stacks::kFields + Stacks::kOpen) * stride;
    // The lowest entry taken, a sentinel when below the bottom; the entries put back start at
    // the lowest one that is not.
    std::ptrdiff_t bottom = top - kLanes;
    Mask* const taken = base + bottom;
    made += kLanes;
    if (bottom < 0) [[unlikely]] {
      made += bottom;
      bottom = 0;
    }
    Mask* const to = base + bottom;
    const __m256i occupied = load(taken + occupied_at);
    const __m256i rising = load(taken + rising_at);
    const __m256i falling = load(taken + falling_at);
    const __m256i open = load(taken + open_at);

    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_cmpeq_epi64(zero, zero);
    // lowest_bit, lane by lane.
    const __m256i bit = _mm256_and_si256(open, _mm256_sub_epi64(zero, open));
    const __m256i rest = _mm256_xor_si256(open, bit);
    const __m256i child_occupied = _mm256_or_si256(occupied, bit);
    const __m256i child_rising = _mm256_slli_epi64(_mm256_or_si256(rising, bit), 1);
    const __m256i child_falling = _mm256_srli_epi64(_mm256_or_si256(falling, bit), 1);
    // The columns outside the board are set in child_occupied, so only squares of the board
    // can be open.
    const __m256i attacked =
        _mm256_or_si256(child_occupied, _mm256_or_si256(child_rising, child_falling));
    const __m256i child_open = _mm256_xor_si256(attacked, ones);
    solutions = _mm256_or_si256(solutions, _mm256_cmpeq_epi64(child_occupied, ones));

    const Compression& parents = kCompressions[lanes_where(_mm256_cmpeq_epi64(rest, zero))];
    put(to + occupied_at, parents, occupied);
    put(to + rising_at, parents, rising);
    put(to + falling_at, parents, falling);
    put(to + open_at, parents, rest);
    Mask* const above_parents = to + parents.kept;
    const Compression& children = kCompressions[lanes_where(_mm256_cmpeq_epi64(attacked, ones))];
    put(above_parents + occupied_at, children, child_occupied);
    put(above_parents + rising_at, children, child_rising);
    put(above_parents + falling_at, children, child_falling);
    put(above_parents + open_at, children, child_open);
    top = bottom + parents.kept + children.kept;
  }

  // No lane keeps a node from one step to the next.
  bool idle() const { return true; }

  QUEENS_TARGET(QUEENS_AVX2) bool found_solution() const {
    return !_mm256_testz_si256(solutions, solutions);
  }

  std::int64_t visits() const { return made; }
};

[[gnu::noinline, gnu::flatten]] QUEENS_TARGET(QUEENS_AVX2) Rounds
    run_avx2_rounds(Avx2Lanes& lanes, KernelStacks<Avx2Lanes>& stacks, std::uint32_t& rounds_left) {
  return run_rounds(lanes, stacks, rounds_left);
}

}  // namespace

std::optional<Count> count_in_avx2_lanes(std::int32_t n, std::span<const Unit> units,
                                         const CalledOff& called_off) {
  return count_with<Avx2Lanes>(n, units, called_off, run_avx2_rounds);
}
