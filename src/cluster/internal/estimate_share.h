#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kernel.h"
#include "messages.h"
#include "unit.h"
#include "work_estimate.h"

// One rank's share of queens-cluster --estimate: every rank probes with a seed of its own and
// measures its rate by a count of a few seconds, and rank 0 combines what they found.
struct EstimateShare {
  std::uint64_t seed = 0;
  std::int64_t probes = 1;  // at least 1
  int threads = 1;
  std::vector<Column> solution;  // 0-based, a solution of the board
};

struct ShareFound {
  bool estimated = true;  // false: the probes came upon a solution before the one given
  // Its visits, standard_error, probes, counted_visits and least_visits: what combined_estimate
  // needs (the moves and intervals follow from them).
  WorkEstimate estimate;
  double seconds = 0;  // the estimate took
  double rate = 0;     // moves a second, measured after the estimate
  int threads = 1;
};

// The share on this rank: the estimate, then the rate.
ShareFound find_share(std::int32_t n, const EstimateShare& share, Kernel kernel);

// Rank r's seed for the job's seed: the job's own for rank 0, so that a job of one rank
// estimates as queens_estimate does with that seed; for the others, seeds the generator takes
// for unrelated ones, never those of a job's rank 0 with a nearby seed.
std::uint64_t rank_seed(std::uint64_t seed, int rank);

// A rank's probes: probes shared out among the ranks, none with fewer than 1; without probes,
// kDefaultProbes each, so that more ranks make a closer estimate in the same time.
std::int64_t rank_probes(std::optional<std::int64_t> probes, int rank, int ranks);

// As the messages carry them (Tag::kEstimate, Tag::kEstimated); nothing for words that are not
// one.
Words share_words(const EstimateShare& share);
std::optional<EstimateShare> share_from(const Words& words, std::int32_t n);
Words found_words(const ShareFound& found);
std::optional<ShareFound> found_from(const Words& words);
