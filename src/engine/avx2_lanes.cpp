#include "avx2_lanes.h"

#include "x86_dispatch.h"

#if QUEENS_X86_DISPATCH
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <vector>

#define QUEENS_AVX2_TARGET __attribute__((target("avx2,popcnt")))

bool avx2_lanes_run_here() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

namespace {

constexpr int kLanes = 4;

// Groups with stacks of their own, stepped in turn: each step waits on its group's previous
// step all the way through, from the stack's top to the stores it loads back, so the other
// groups fill the time.
constexpr int kGroups = 6;

// The nodes waiting to be visited, one stack per group and one array per field, so that the
// four entries at a stack's top load as one vector. Below each bottom lie kLanes sentinels:
// nodes with every column taken and none open, which a step on a short stack takes as idle
// lanes that visit nothing and put nothing back. Entries on a stack always have an open
// column.
class Stacks {
 public:
  enum Field { kOccupied, kRising, kFalling, kOpen, kFields };

  Stacks() { grow(); }

  // A group's occupied columns; every other field lies a whole number of strides further.
  Mask* entries(int group) {
    return storage_.data() + static_cast<std::size_t>(group) * kFields * stride_ + kLanes;
  }
  std::ptrdiff_t stride() const { return static_cast<std::ptrdiff_t>(stride_); }
  int capacity() const { return static_cast<int>(stride_) - kLanes; }
  std::array<int, kGroups>& tops() { return tops_; }

  void clear() { tops_.fill(0); }

  void push(int group, Mask occupied, Mask rising, Mask falling, Mask open) {
    Mask* const at = entries(group) + tops_[group];
    at[kOccupied * stride()] = occupied;
    at[kRising * stride()] = rising;
    at[kFalling * stride()] = falling;
    at[kOpen * stride()] = open;
    ++tops_[group];
    make_room();
  }

  // A step writes two vectors from at most kLanes below its top, and the top rises by kLanes
  // at most: kLanes entries of room above every top are enough for one more round.
  bool has_room() const {
    return *std::max_element(tops_.begin(), tops_.end()) + kLanes <= capacity();
  }

  void make_room() {
    while (!has_room()) grow();
  }

 private:
  void grow() {
    const std::size_t wider = 2 * stride_ + 4 * kLanes;
    std::vector<Mask> storage(kGroups * kFields * wider);
    for (int group = 0; group < kGroups; ++group) {
      for (int field = 0; field < kFields; ++field) {
        Mask* const to = storage.data() + (group * kFields + field) * wider;
        if (stride_ == 0) {
          std::fill_n(to, kLanes, field == kOccupied ? ~Mask{0} : Mask{0});
        } else {
          std::copy_n(entries(group) + field * stride() - kLanes, kLanes + tops_[group], to);
        }
      }
    }
    storage_ = std::move(storage);
    stride_ = wider;
  }

  std::vector<Mask> storage_;
  std::size_t stride_ = 0;
  std::array<int, kGroups> tops_{};
};

// Row m: the 32-bit indices that gather the 64-bit lanes set in m, in order, to the front. The
// lanes after them are left as they come: they land above the stack's new top.
struct alignas(32) Gather {
  std::int32_t index[2 * kLanes];
};

constexpr std::array<Gather, 1 << kLanes> make_gathers() {
  std::array<Gather, 1 << kLanes> gathers{};
  for (int mask = 0; mask < 1 << kLanes; ++mask) {
    int to = 0;
    for (int lane = 0; lane < kLanes; ++lane) {
      if ((mask >> lane & 1) == 0) continue;
      gathers[mask].index[2 * to] = 2 * lane;
      gathers[mask].index[2 * to + 1] = 2 * lane + 1;
      ++to;
    }
  }
  return gathers;
}

constexpr std::array<Gather, 1 << kLanes> kGathers = make_gathers();

QUEENS_AVX2_TARGET inline __m256i load(const Mask* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

QUEENS_AVX2_TARGET inline void put(Mask* at, __m256i gather, __m256i lanes) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_permutevar8x32_epi32(lanes, gather));
}

QUEENS_AVX2_TARGET inline unsigned lanes_where(__m256i all_or_none) {
  return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(all_or_none)));
}

// One step of a group. Invariants:
// - every node on the stack stands above the last row, and its open columns are those still
//   to visit, never none; each is the row visit of the child placed there;
// - a step takes the top kLanes entries (sentinels below the bottom) and visits the lowest
//   open column of each, so every lane but a sentinel's makes exactly one visit;
// - it puts back, from the lowest entry taken on, the parents with open columns left, then the
//   children with an open column that stand above the last row, in lane order; a child on the
//   last row with an open column completes a board.
// Each node is visited once, whatever the order, so the count is that of the row-by-row search
// over whole subtrees. Children go on top so that the walk goes deep first and the stack stays
// short. Returns the lanes that worked, which are the visits made.
[[gnu::always_inline]] QUEENS_AVX2_TARGET inline int step(Mask* entries, std::ptrdiff_t stride,
                                                          int& top, __m256i& solutions) {
  using enum Stacks::Field;
  Mask* const occupied_at = entries + kOccupied * stride;
  Mask* const rising_at = entries + kRising * stride;
  Mask* const falling_at = entries + kFalling * stride;
  Mask* const open_at = entries + kOpen * stride;
  // The lowest entry taken, a sentinel when below the bottom; the entries put back start at the
  // lowest one that is not.
  const int first = top - kLanes;
  const int bottom = std::max(first, 0);
  const __m256i occupied = load(occupied_at + first);
  const __m256i rising = load(rising_at + first);
  const __m256i falling = load(falling_at + first);
  const __m256i open = load(open_at + first);

  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_cmpeq_epi64(zero, zero);
  // open & -open keeps the lowest open column alone (two's complement).
  const __m256i bit = _mm256_and_si256(open, _mm256_sub_epi64(zero, open));
  const __m256i rest = _mm256_xor_si256(open, bit);
  const __m256i child_occupied = _mm256_or_si256(occupied, bit);
  const __m256i child_rising = _mm256_slli_epi64(_mm256_or_si256(rising, bit), 1);
  const __m256i child_falling = _mm256_srli_epi64(_mm256_or_si256(falling, bit), 1);
  // The columns outside the board are set in child_occupied, so only squares of the board can
  // be open.
  const __m256i child_open = _mm256_andnot_si256(
      _mm256_or_si256(child_occupied, _mm256_or_si256(child_rising, child_falling)), ones);
  const __m256i closed = _mm256_cmpeq_epi64(child_open, zero);
  // c - -1 = c + 1 sets the lowest clear bit of c and clears the set bits below it, so
  // c | (c + 1) is all ones exactly when c has at most one clear bit. With the columns outside
  // the board set, that is a child with n - 1 queens (a sentinel's child has none clear, and
  // nothing open).
  const __m256i last_row = _mm256_cmpeq_epi64(
      _mm256_or_si256(child_occupied, _mm256_sub_epi64(child_occupied, ones)), ones);
  solutions = _mm256_or_si256(solutions, _mm256_andnot_si256(closed, last_row));

  const unsigned kept = lanes_where(_mm256_cmpeq_epi64(rest, zero)) ^ 0xF;
  const unsigned pushed = lanes_where(_mm256_or_si256(closed, last_row)) ^ 0xF;
  const __m256i parents = _mm256_load_si256(reinterpret_cast<const __m256i*>(&kGathers[kept]));
  put(occupied_at + bottom, parents, occupied);
  put(rising_at + bottom, parents, rising);
  put(falling_at + bottom, parents, falling);
  put(open_at + bottom, parents, rest);
  const int middle = bottom + std::popcount(kept);
  const __m256i children = _mm256_load_si256(reinterpret_cast<const __m256i*>(&kGathers[pushed]));
  put(occupied_at + middle, children, child_occupied);
  put(rising_at + middle, children, child_rising);
  put(falling_at + middle, children, child_falling);
  put(open_at + middle, children, child_open);
  const int worked = top - bottom;
  top = middle + std::popcount(pushed);
  return worked;
}

enum class Rounds { kWorking, kDone, kSolution, kFull };

// Steps every group until the rounds left run out, or until they are done, meet a solution or
// need more room. The tops and the entries are copied into locals, which no call crosses, so
// that they stay in registers.
[[gnu::noinline]] QUEENS_AVX2_TARGET Rounds run_rounds(Stacks& stacks, std::int64_t& visits,
                                                       std::uint32_t& rounds_left) {
  std::array<Mask*, kGroups> entries;
  for (int group = 0; group < kGroups; ++group) entries[group] = stacks.entries(group);
  std::array<int, kGroups> tops = stacks.tops();
  const std::ptrdiff_t stride = stacks.stride();
  const int room = stacks.capacity() - kLanes;
  __m256i solutions = _mm256_setzero_si256();
  std::int64_t made = 0;
  Rounds outcome = Rounds::kWorking;
  std::uint32_t rounds = rounds_left;
  for (; rounds > 0; --rounds) {
    if (*std::max_element(tops.begin(), tops.end()) > room) [[unlikely]] {
      outcome = Rounds::kFull;
      break;
    }
    int worked = 0;
#pragma GCC unroll 8
    for (int group = 0; group < kGroups; ++group) {
      worked += step(entries[group], stride, tops[group], solutions);
    }
    made += worked;
    if (!_mm256_testz_si256(solutions, solutions)) {
      outcome = Rounds::kSolution;
      break;
    }
    if (worked == 0) {
      outcome = Rounds::kDone;
      break;
    }
  }
  stacks.tops() = tops;
  visits += made;
  rounds_left = rounds;
  return outcome;
}

}  // namespace

std::optional<LaneCount> count_in_avx2_lanes(std::int32_t n, std::span<const Unit> units,
                                             const CalledOff& called_off) {
  // One column outside the board at least, for the last-row test.
  assert(n >= 1 && n <= kMaxEngineBoard);
  const Mask outside = ~board_mask(n);
  // Kept from call to call: a batch fills the stacks with its units, and fresh storage of that
  // size for every batch would cost more than counting the smaller ones.
  thread_local Stacks stacks;
  stacks.clear();
  // Units are dealt out in turn, so that the groups get about the same work.
  for (std::size_t i = 0; i < units.size(); ++i) {
    const Unit& unit = units[i];
    if (unit.open == 0) continue;
    assert(std::popcount(unit.node.occupied) < n - 1);  // the unit stands above the last row
    stacks.push(static_cast<int>(i % kGroups), unit.node.occupied | outside, unit.node.rising,
                unit.node.falling, unit.open);
  }

  LaneCount count;
  std::uint32_t rounds_left = kRoundsPerCheck;
  for (;;) {
    const Rounds outcome = run_rounds(stacks, count.visits, rounds_left);
    if (outcome == Rounds::kSolution) {
      count.has_solution = true;
      return count;
    }
    if (outcome == Rounds::kDone) return count;
    if (outcome == Rounds::kFull) {
      stacks.make_room();
      continue;
    }
    if (called_off()) return std::nullopt;
    rounds_left = kRoundsPerCheck;
  }
}

#else

#include <cstdlib>

// Built for a processor or compiler without these instructions: the kernel never runs.
bool avx2_lanes_run_here() { return false; }

// Never called: a kernel that cannot run here cannot be chosen. Should it be, stopping is the
// one answer that cannot be wrong.
std::optional<LaneCount> count_in_avx2_lanes(std::int32_t, std::span<const Unit>,
                                             const CalledOff&) {
  std::abort();
}

#endif
