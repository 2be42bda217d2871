#include "work_estimate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "bitboard.h"
#include "parallel_search.h"
#include "subtree_probe.h"
#include "unit_generator.h"

namespace {

// The normal distribution's quantiles for a central 95 % and 99.9 %.
constexpr double kZ95 = 1.959963984540054;
constexpr double kZ999 = 3.290526731491926;

// A subtree of at most this many nodes is counted outright as soon as it is found, at no more
// cost than a few probes.
constexpr std::int64_t kSmallSubtree = 4096;
// Probes a subtree gets first, to judge its size and spread by, at most and at least.
constexpr std::int64_t kMostFirstProbes = 4096;
constexpr std::int64_t kLeastFirstProbes = 2;
// The engine counts a row visit in 1 to 5 cycles, a probe costs some thousands: subtrees are
// counted outright, the smallest first, while their sizes as the first probes judge them add up
// to at most this many visits per probe asked for, a few hundredths of the probes' time with the
// fastest kernel, a sixth with the slowest.
constexpr double kCountedVisitsPerProbe = 64;
// Probes are made in chunks, each with a generator of its own, on whichever thread; the chunks
// of a run are at most this many, so that their results are kept in order and combined in it.
constexpr std::int64_t kFewestChunkProbes = 16384;
constexpr std::int64_t kMostChunks = 65536;

// A subtree the search walks whole before the first solution: a child left of the path's own in
// a row of the path.
struct Subtree {
  Node node;
  std::int32_t depth = 0;               // its queens: rows 0 to depth - 1
  Columns columns{};                    // of those rows
  std::optional<std::int64_t> counted;  // its nodes, once counted outright
  ProbeSums sums;                       // of its probes
};

// A node's subtree counted one node at a time, up to `most` nodes: its nodes, the node itself
// included, or nothing when it holds more; a full board in it is a solution before the first.
struct SmallCount {
  std::optional<std::int64_t> nodes;
  bool solution_seen = false;
};

SmallCount count_small_subtree(std::int32_t n, const Node& node, std::int32_t depth,
                               std::int64_t most) {
  const Mask mask = board_mask(n);
  std::array<Node, kMaxEngineBoard + 1> nodes{};
  std::array<Mask, kMaxEngineBoard + 1> open{};
  nodes[0] = node;
  open[0] = open_columns(node, mask);
  std::int64_t counted = 1;
  std::int32_t level = 0;  // below the node
  for (;;) {
    if (depth + level == n - 1 && open[level] != 0) return {std::nullopt, true};
    if (open[level] == 0 || depth + level == n - 1) {
      if (level == 0) return {counted, false};
      --level;
      continue;
    }
    const Mask bit = lowest_bit(open[level]);
    open[level] ^= bit;
    if (++counted > most) return {};
    nodes[level + 1] = child_of(nodes[level], bit);
    open[level + 1] = open_columns(nodes[level + 1], mask);
    ++level;
  }
}

// The subtrees beside the path of the solution, in search order, or nothing when the solution
// is none of a board of n. On the last row the path's own column is the only one open.
std::optional<std::vector<Subtree>> subtrees_beside(std::int32_t n,
                                                    std::span<const Column> solution) {
  if (n < 4 || n > kMaxEngineBoard || solution.size() != static_cast<std::size_t>(n) ||
      !node_of_path(n, solution)) {
    return std::nullopt;
  }
  const Mask mask = board_mask(n);
  std::vector<Subtree> subtrees;
  Node node;
  Columns columns{};
  for (std::int32_t row = 0; row < n - 1; ++row) {
    const Mask own = Mask{1} << solution[static_cast<std::size_t>(row)];
    for (Mask left = open_columns(node, mask) & (own - 1); left != 0; left &= left - 1) {
      const Mask bit = lowest_bit(left);
      Subtree subtree;
      subtree.node = child_of(node, bit);
      subtree.depth = row + 1;
      subtree.columns = columns;
      subtree.columns[static_cast<std::size_t>(row)] = static_cast<Column>(column_of(bit));
      subtrees.push_back(subtree);
    }
    columns[static_cast<std::size_t>(row)] = solution[static_cast<std::size_t>(row)];
    node = child_of(node, own);
  }
  return subtrees;
}

std::uint64_t mixed(std::uint64_t value) {  // SplitMix64's finalizer
  value += 0x9e3779b97f4a7c15u;
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9u;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebu;
  return value ^ (value >> 31);
}

// A chunk of probes into one subtree.
struct Chunk {
  std::size_t subtree = 0;
  std::int64_t probes = 0;
  std::uint64_t seed = 0;
  ProbeSums sums;
};

// Makes the probes asked of each subtree, in chunks on up to the given threads, and adds them to
// the subtrees' sums in chunk order. `round` tells the rounds of one estimate apart, so that no
// two chunks share a generator's seed.
void probe(std::int32_t n, std::vector<Subtree>& subtrees, const std::vector<std::int64_t>& asked,
           std::uint64_t seed, std::uint64_t round, const EstimateOptions& options) {
  const std::int64_t all = std::accumulate(asked.begin(), asked.end(), std::int64_t{0});
  const std::int64_t chunk_probes = std::max(kFewestChunkProbes, all / kMostChunks + 1);
  std::vector<Chunk> chunks;
  for (std::size_t i = 0; i < subtrees.size(); ++i) {
    for (std::int64_t made = 0, part = 0; made < asked[i]; made += chunk_probes, ++part) {
      const std::uint64_t chunk_seed =
          mixed(mixed(mixed(mixed(seed) ^ round) ^ i) ^ static_cast<std::uint64_t>(part));
      chunks.push_back({i, std::min(chunk_probes, asked[i] - made), chunk_seed, {}});
    }
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < chunks.size(); i = next++) {
      const Subtree& subtree = subtrees[chunks[i].subtree];
      chunks[i].sums =
          probe_subtree(n, subtree.node, subtree.depth, chunks[i].probes, chunks[i].seed);
    }
  };
  std::vector<std::thread> helpers;
  const auto wanted = static_cast<std::size_t>(std::max(options.threads, 1) - 1);
  for (std::size_t i = 0; i < std::min(wanted, chunks.size()); ++i) {
    std::optional<std::thread> helper = options.start_thread(work);
    if (!helper) break;  // the system has no more threads to give: go on with these
    helpers.push_back(std::move(*helper));
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  for (const Chunk& chunk : chunks) subtrees[chunk.subtree].sums.merge(chunk.sums);
}

// How many first probes each subtree not yet counted gets.
std::int64_t first_probes(std::int64_t probes, std::size_t uncounted) {
  const std::int64_t share =
      probes / (16 * static_cast<std::int64_t>(std::max<std::size_t>(uncounted, 1)));
  return std::clamp(share, kLeastFirstProbes, kMostFirstProbes);
}

// Counts outright the subtrees whose first probes judge smallest, while their sizes add up to
// the budget; false when a count came upon a solution.
bool count_the_smallest(std::int32_t n, std::vector<Subtree>& subtrees, double budget,
                        const EstimateOptions& options) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < subtrees.size(); ++i) {
    if (!subtrees[i].counted) order.push_back(i);
  }
  // Ties keep search order: the choice is the same however the sort is made.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return subtrees[a].sums.mean < subtrees[b].sums.mean;
  });
  SearchOptions search;
  search.threads = options.threads;
  search.kernel = options.kernel;
  search.start_thread = options.start_thread;
  double spent = 0;
  for (const std::size_t i : order) {
    Subtree& subtree = subtrees[i];
    spent += subtree.sums.mean;
    if (spent > budget) break;
    // Larger than kSmallSubtree, so above the last two rows: the engine's search takes it.
    assert(subtree.depth <= n - 3);
    const std::optional<Count> below = find_first_solution_below(
        n, std::span(subtree.columns).first(static_cast<std::size_t>(subtree.depth)), search);
    if (below->found) return false;
    subtree.counted = below->visits + 1;
  }
  return true;
}

// The rest of the probes, shared out in proportion to each subtree's standard deviation as its
// first probes judge it: the split that makes the sum's variance least for the probes made.
std::vector<std::int64_t> shared_out(const std::vector<Subtree>& subtrees, std::int64_t rest) {
  std::vector<std::int64_t> asked(subtrees.size(), 0);
  double spread = 0;
  for (const Subtree& subtree : subtrees) {
    if (!subtree.counted) spread += std::sqrt(subtree.sums.variance());
  }
  if (rest <= 0 || spread == 0) return asked;
  for (std::size_t i = 0; i < subtrees.size(); ++i) {
    if (subtrees[i].counted) continue;
    const double share =
        std::floor(static_cast<double>(rest) * (std::sqrt(subtrees[i].sums.variance()) / spread));
    // Below rest as a double, the share is below 2^63 too.
    asked[i] = share < static_cast<double>(rest) ? static_cast<std::int64_t>(share) : rest;
  }
  return asked;
}

Interval within(double visits, double error, double z, double least) {
  return {std::max(visits - z * error, least), visits + z * error};
}

// The intervals of the visits, and the moves, from the visits, their standard error and least.
void with_intervals(std::int32_t n, std::span<const Column> solution, WorkEstimate& estimate) {
  estimate.visits_95 =
      within(estimate.visits, estimate.standard_error, kZ95, estimate.least_visits);
  estimate.visits_999 =
      within(estimate.visits, estimate.standard_error, kZ999, estimate.least_visits);
  double columns = 0;  // 1-based
  for (const Column column : solution) columns += column + 1;
  const auto moves = [&](double visits) { return (n + 1) * (visits - (n - 1)) + columns; };
  estimate.moves = moves(estimate.visits);
  estimate.moves_standard_error = (n + 1) * estimate.standard_error;
  estimate.moves_95 = {moves(estimate.visits_95.low), moves(estimate.visits_95.high)};
  estimate.moves_999 = {moves(estimate.visits_999.low), moves(estimate.visits_999.high)};
}

WorkEstimate summed(std::int32_t n, std::span<const Column> solution,
                    const std::vector<Subtree>& subtrees) {
  WorkEstimate estimate;
  double variance = 0;
  double least = n - 1;  // the path's row visits, the empty board's left out
  estimate.counted_visits = n - 1;
  estimate.visits = n - 1;
  for (const Subtree& subtree : subtrees) {
    estimate.probes += static_cast<std::int64_t>(subtree.sums.probes);
    if (subtree.counted) {
      estimate.counted_visits += static_cast<double>(*subtree.counted);
      estimate.visits += static_cast<double>(*subtree.counted);
      least += static_cast<double>(*subtree.counted);
    } else {
      estimate.visits += subtree.sums.mean;
      variance += subtree.sums.variance() / subtree.sums.probes;
      least += kSmallSubtree + 1;  // it was found to hold more
    }
  }
  estimate.standard_error = std::sqrt(variance);
  estimate.least_visits = least;
  with_intervals(n, solution, estimate);
  return estimate;
}

}  // namespace

EstimateResult estimate_work(std::int32_t n, std::span<const Column> solution,
                             const EstimateOptions& options) {
  assert(options.probes >= 1);
  assert(kernel_runs_here(options.kernel));
  std::optional<std::vector<Subtree>> subtrees = subtrees_beside(n, solution);
  if (!subtrees) return {EstimateStatus::kNotASolution, {}};

  std::size_t uncounted = 0;
  for (Subtree& subtree : *subtrees) {
    const SmallCount small = count_small_subtree(n, subtree.node, subtree.depth, kSmallSubtree);
    if (small.solution_seen) return {EstimateStatus::kNotTheFirst, {}};
    subtree.counted = small.nodes;
    uncounted += !subtree.counted;
  }

  const std::int64_t first = first_probes(options.probes, uncounted);
  std::vector<std::int64_t> asked(subtrees->size(), 0);
  for (std::size_t i = 0; i < subtrees->size(); ++i) {
    if (!(*subtrees)[i].counted) asked[i] = first;
  }
  probe(n, *subtrees, asked, options.seed, 0, options);
  const double budget = kCountedVisitsPerProbe * static_cast<double>(options.probes);
  if (!count_the_smallest(n, *subtrees, budget, options)) {
    return {EstimateStatus::kNotTheFirst, {}};
  }
  for (const Subtree& subtree : *subtrees) {
    if (subtree.sums.solution_seen) return {EstimateStatus::kNotTheFirst, {}};
  }
  // The first probes chose which subtrees to count and how to share the rest out: kept in the
  // estimate, they would carry their own errors into it twice (a subtree whose first probes
  // judged it large is kept, one judged small counted), so the estimate is the rest alone, but
  // for a subtree left with too few of those to judge its spread by.
  const std::int64_t made = first * static_cast<std::int64_t>(uncounted);
  const std::vector<std::int64_t> rest = shared_out(*subtrees, options.probes - made);
  std::int64_t dropped = 0;
  for (std::size_t i = 0; i < subtrees->size(); ++i) {
    Subtree& subtree = (*subtrees)[i];
    if (rest[i] < kLeastFirstProbes) continue;
    dropped += static_cast<std::int64_t>(subtree.sums.probes);
    subtree.sums = {};
  }
  probe(n, *subtrees, rest, options.seed, 1, options);
  for (const Subtree& subtree : *subtrees) {
    if (subtree.sums.solution_seen) return {EstimateStatus::kNotTheFirst, {}};
  }
  WorkEstimate estimate = summed(n, solution, *subtrees);
  estimate.probes += dropped;
  return {EstimateStatus::kEstimated, estimate};
}

WorkEstimate combined_estimate(std::int32_t n, std::span<const Column> solution,
                               std::span<const WorkEstimate> estimates) {
  assert(!estimates.empty());
  double probes = 0;
  for (const WorkEstimate& estimate : estimates) probes += static_cast<double>(estimate.probes);
  WorkEstimate combined;
  double variance = 0;
  for (const WorkEstimate& estimate : estimates) {
    // Estimates counted outright, without a probe, are all the same: their plain mean.
    const double weight = probes > 0 ? static_cast<double>(estimate.probes) / probes
                                     : 1.0 / static_cast<double>(estimates.size());
    combined.visits += weight * estimate.visits;
    variance += weight * weight * estimate.standard_error * estimate.standard_error;
    combined.probes += estimate.probes;
    combined.counted_visits = std::max(combined.counted_visits, estimate.counted_visits);
    combined.least_visits = std::max(combined.least_visits, estimate.least_visits);
  }
  combined.standard_error = std::sqrt(variance);
  with_intervals(n, solution, combined);
  return combined;
}
