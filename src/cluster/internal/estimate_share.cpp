/*
 * Finds one rank's share of an estimate and carries shares and results between ranks as words.
 * find_share runs the probes first and, only when they gave an estimate, times a short count for
 * the rate; rank_seed and rank_probes settle what each rank is asked. share_words pairs with
 * share_from, and found_words with found_from: each pair must keep the same order of words, since
 * nothing in a message names its fields.
 */
#include "estimate_share.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>

#include "count.h"
#include "parallel_search.h"

namespace {

using Clock = std::chrono::steady_clock;

// The rate is measured by counting this long from the start of the search: long enough for the
// threads to be busy and the batches to settle, short against the estimate's own seconds.
constexpr auto kRateCount = std::chrono::seconds(3);

double seconds_since(Clock::time_point began) {
  return std::chrono::duration<double>(Clock::now() - began).count();
}

// The moves a second of a count from the search's start, for kRateCount, with these threads.
double measured_rate(std::int32_t n, int threads, Kernel kernel) {
  std::atomic<std::int64_t> progress{0};
  const Clock::time_point began = Clock::now();
  SearchOptions search{threads, kernel};
  search.progress = &progress;
  // Ends the search once kRateCount is up, which leaves count empty; the moves are then those
  // progress has gathered.
  search.called_off = [began] { return Clock::now() - began >= kRateCount; };
  const std::optional<Count> count = find_first_solution_below(n, {}, search);
  // The floor keeps the division below from being by zero when a small board is done at once.
  const double seconds = std::max(seconds_since(began), 1e-9);
  // A board counted to its end before the time is up: its moves, all of them.
  const double moves =
      count ? static_cast<double>(moves_of(n, *count)) : static_cast<double>(progress.load());
  return moves / seconds;
}

std::int64_t bits(double value) { return std::bit_cast<std::int64_t>(value); }
double from_bits(std::int64_t word) { return std::bit_cast<double>(word); }

}  // namespace

ShareFound find_share(std::int32_t n, const EstimateShare& share, Kernel kernel) {
  EstimateOptions options;
  options.probes = share.probes;
  options.seed = share.seed;
  options.threads = share.threads;
  options.kernel = kernel;
  const Clock::time_point began = Clock::now();
  const EstimateResult result = estimate_work(n, share.solution, options);
  ShareFound found;
  // Read before the rate is measured, so that the count's seconds aren't in it.
  found.seconds = seconds_since(began);
  found.threads = share.threads;
  found.estimated = result.status == EstimateStatus::kEstimated;
  if (!found.estimated) return found;
  found.estimate = result.estimate;
  found.rate = measured_rate(n, share.threads, kernel);
  return found;
}

std::uint64_t rank_seed(std::uint64_t seed, int rank) {
  if (rank == 0) return seed;
  // SplitMix64's step and finalizer, on the seed and the rank together.
  std::uint64_t z = seed + static_cast<std::uint64_t>(rank) * 0x9e3779b97f4a7c15;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

std::int64_t rank_probes(std::optional<std::int64_t> probes, int rank, int ranks) {
  if (!probes) return kDefaultProbes;
  // 10 probes over 4 ranks give 3, 3, 2 and 2: the remainder goes to the lowest ranks. With 2
  // probes over 4 ranks the floor of 1 makes it 4 in all.
  const std::int64_t each = *probes / ranks;
  const std::int64_t more = rank < *probes % ranks ? 1 : 0;
  return std::max<std::int64_t>(each + more, 1);
}

Words share_words(const EstimateShare& share) {
  Words words{static_cast<std::int64_t>(share.seed), share.probes, share.threads};
  for (const Column column : share.solution) words.push_back(column);
  return words;
}

std::optional<EstimateShare> share_from(const Words& words, std::int32_t n) {
  // The size is checked first, so the words read after it exist; the bound on threads, 1048576,
  // keeps the cast to int exact.
  if (words.size() != static_cast<std::size_t>(3 + n) || words[1] < 1 || words[2] < 1 ||
      words[2] > 1 << 20) {
    return std::nullopt;
  }
  EstimateShare share{
      static_cast<std::uint64_t>(words[0]), words[1], static_cast<int>(words[2]), {}};
  for (std::size_t i = 3; i < words.size(); ++i) {
    if (words[i] < 0 || words[i] >= n) return std::nullopt;
    share.solution.push_back(static_cast<Column>(words[i]));
  }
  return share;
}

// The doubles travel as their bits.
Words found_words(const ShareFound& found) {
  const WorkEstimate& estimate = found.estimate;
  return {found.estimated ? 1 : 0,
          estimate.probes,
          bits(estimate.visits),
          bits(estimate.standard_error),
          bits(estimate.counted_visits),
          bits(estimate.least_visits),
          bits(found.seconds),
          bits(found.rate),
          found.threads};
}

std::optional<ShareFound> found_from(const Words& words) {
  if (words.size() != 9 || words[1] < 0 || words[8] < 1) return std::nullopt;
  ShareFound found;
  found.estimated = words[0] != 0;
  found.estimate.probes = words[1];
  found.estimate.visits = from_bits(words[2]);
  found.estimate.standard_error = from_bits(words[3]);
  found.estimate.counted_visits = from_bits(words[4]);
  found.estimate.least_visits = from_bits(words[5]);
  found.seconds = from_bits(words[6]);
  found.rate = from_bits(words[7]);
  // Capped, not refused, so that the cast to int stays in range.
  found.threads = static_cast<int>(std::min<std::int64_t>(words[8], 1 << 20));
  // Rank 0 sums the rates and combines the estimates, so a single NaN, infinity or negative number
  // would spoil the whole job's result.
  for (const double value : {found.estimate.visits, found.estimate.standard_error, found.rate}) {
    if (!std::isfinite(value) || value < 0) return std::nullopt;
  }
  return found;
}
