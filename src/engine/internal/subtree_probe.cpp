#include "subtree_probe.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <random>

#include "unit.h"
#include "x86_dispatch.h"

void ProbeSums::add(double estimate) {
  probes += 1;
  const double difference = estimate - mean;
  mean += difference / probes;
  squares += difference * (estimate - mean);
}

void ProbeSums::merge(const ProbeSums& other) {
  solution_seen = solution_seen || other.solution_seen;
  if (other.probes == 0) return;
  const double both = probes + other.probes;
  const double difference = other.mean - mean;
  squares += other.squares + difference * difference * probes * other.probes / both;
  mean += difference * other.probes / both;
  probes = both;
}

double ProbeSums::variance() const { return probes < 2 ? 0 : squares / (probes - 1); }

namespace {

// The rows below a child's own whose open squares weigh it. More rows follow the sizes more
// closely but cost a population count per child and row: of two to six, four and three gave the
// smallest error for the time at N = 40, 46 and 49, four a little the smaller. Without them
// (each child as likely, the plain estimator) the error for the time was twice as large.
constexpr std::int32_t kLookaheadRows = 4;

// A number below total (at least 1), each as likely as the next: the fewest high bits of the
// generator's output that hold total - 1, drawn again while they make total or more.
std::uint64_t uniform_below(std::mt19937_64& random, std::uint64_t total) {
  const int bits = std::bit_width(total - 1);
  if (bits == 0) return 0;
  for (;;) {
    const std::uint64_t drawn = random() >> (64 - bits);
    if (drawn < total) return drawn;
  }
}

struct Probe {
  double estimate = 1;
  bool solution_seen = false;
};

// One probe down from the node. Each step adds the node's children, each a row visit, weighted
// by the inverse of the chance of the path so far, and goes on into one child that has children
// of its own: the dead ends are counted and have nothing below them. A child's weight is its
// open squares times one more than the squares its queens leave open in each of the rows below
// it, up to kLookaheadRows of them; every weight is at most 63 * 64^4, their sum below 2^37. The
// estimate is unbiased whatever the weights, as long as every child with children can be drawn.
[[gnu::always_inline]] inline Probe probe_once(std::int32_t n, Mask mask, Node node,
                                               std::int32_t depth, std::mt19937_64& random) {
  Probe probe;
  double weight = 1;
  std::array<std::uint64_t, kMaxEngineBoard> child_weights;
  std::array<Mask, kMaxEngineBoard> child_bits;
  for (;;) {
    const Mask open = open_columns(node, mask);
    if (open == 0) return probe;
    if (depth == n - 1) {  // an open square on the last row is a full board
      probe.solution_seen = true;
      return probe;
    }
    probe.estimate += weight * std::popcount(open);
    const std::int32_t rows = std::min(kLookaheadRows, n - 2 - depth);
    std::uint64_t total = 0;
    std::size_t live = 0;
    for (Mask left = open; left != 0; left &= left - 1) {
      const Mask bit = lowest_bit(left);
      const Node child = child_of(node, bit);
      const Mask child_open = open_columns(child, mask);
      if (child_open == 0) continue;
      std::uint64_t child_weight = static_cast<std::uint64_t>(std::popcount(child_open));
      Mask rising = child.rising;
      Mask falling = child.falling;
      for (std::int32_t row = 1; row <= rows; ++row) {
        rising <<= 1;
        falling >>= 1;
        child_weight *= 1 + static_cast<std::uint64_t>(
                                std::popcount(mask & ~(child.occupied | rising | falling)));
      }
      child_weights[live] = child_weight;
      child_bits[live] = bit;
      ++live;
      total += child_weight;
    }
    if (live == 0) return probe;
    if (depth + 1 == n - 1) {  // a child on the last row with an open square
      probe.solution_seen = true;
      return probe;
    }
    std::uint64_t drawn = uniform_below(random, total);
    std::size_t taken = 0;
    while (drawn >= child_weights[taken]) drawn -= child_weights[taken++];
    weight *= static_cast<double>(total) / static_cast<double>(child_weights[taken]);
    node = child_of(node, child_bits[taken]);
    ++depth;
  }
}

[[gnu::always_inline]] inline ProbeSums probe_all(std::int32_t n, const Node& node,
                                                  std::int32_t depth, std::int64_t probes,
                                                  std::uint64_t seed) {
  std::mt19937_64 random(seed);
  const Mask mask = board_mask(n);
  ProbeSums sums;
  for (std::int64_t i = 0; i < probes; ++i) {
    const Probe probe = probe_once(n, mask, node, depth, random);
    sums.add(probe.estimate);
    sums.solution_seen = sums.solution_seen || probe.solution_seen;
  }
  return sums;
}

#ifdef QUEENS_X86_KERNELS
QUEENS_TARGET("popcnt")
ProbeSums probe_with_popcnt(std::int32_t n, const Node& node, std::int32_t depth,
                            std::int64_t probes, std::uint64_t seed) {
  return probe_all(n, node, depth, probes, seed);
}
#endif

// For processors without a population-count instruction, where the compiler picks what the
// target has.
ProbeSums probe_portably(std::int32_t n, const Node& node, std::int32_t depth, std::int64_t probes,
                         std::uint64_t seed) {
  return probe_all(n, node, depth, probes, seed);
}

}  // namespace

ProbeSums probe_subtree(std::int32_t n, const Node& node, std::int32_t depth, std::int64_t probes,
                        std::uint64_t seed) {
  assert(n >= 1 && n <= kMaxEngineBoard && depth >= 0 && depth < n);
#ifdef QUEENS_X86_KERNELS
  static const bool has_popcnt = __builtin_cpu_supports("popcnt");
  if (has_popcnt) return probe_with_popcnt(n, node, depth, probes, seed);
#endif
  return probe_portably(n, node, depth, probes, seed);
}
