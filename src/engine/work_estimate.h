#pragma once

#include <cstdint>
#include <span>

#include "kernel.h"
#include "threads.h"
#include "unit.h"

// The work of a count estimated before it is made: the row visits the row-by-row search makes up
// to and including its first solution (those Count and the checkpoints count), from that
// solution's columns, by Knuth's estimator. The search walks the first solution's path, and
// beside it, whole, the subtree of every open column left of the path's own in each row of it:
// the path is known exactly, and each of those subtrees is counted outright when a count of it
// costs no more than its probes would, or else estimated by random probes down it, the probes
// shared out among them by how much each adds to the uncertainty.

// What some seconds of one core make: 2 to 4 s of a Zen 5 core at N = 34 to 49, where the
// standard error comes to about 0.1 % of the visits; the boards up to 33 are counted outright,
// in a tenth of a second.
inline constexpr std::int64_t kDefaultProbes = 4'000'000;

struct EstimateOptions {
  std::int64_t probes = kDefaultProbes;  // at least 1: what the estimate may make, about
  std::uint64_t seed = 0;                // the same seed gives the same estimate
  int threads = 1;                       // at most; the calling thread is one of them
  Kernel kernel = fastest_kernel();      // for the subtrees counted outright; must run here
  ThreadStarter start_thread = try_start_thread;
};

struct Interval {
  double low = 0;
  double high = 0;
};

struct WorkEstimate {
  double visits = 0;          // the estimated row visits, the first solution's included
  double standard_error = 0;  // of visits; 0 when all of them were counted outright
  // The estimate plus and minus 1.96 and 3.29 standard errors, never below what is known to be
  // there: the normal distribution's central 95 % and 99.9 %.
  Interval visits_95;
  Interval visits_999;
  // The moves those visits make: (n + 1) (visits - (n - 1)) + S, S the sum of the solution's
  // 1-based columns, as moves_to_solution gives them; and their standard error and intervals.
  double moves = 0;
  double moves_standard_error = 0;
  Interval moves_95;
  Interval moves_999;
  std::int64_t probes = 0;    // made: a few more or fewer than asked
  double counted_visits = 0;  // of visits, those counted outright: the path, the small subtrees
  double least_visits = 0;    // known to be there, which no interval goes below
};

enum class EstimateStatus {
  kEstimated,
  kNotASolution,  // the columns are not a solution of a board of 4 to 63 (length, range, attacks)
  // The estimate came upon a full board in a part of the tree that the search walks before the
  // solution given: it is not the first (a solution that is not the first is not always seen).
  kNotTheFirst,
};

struct EstimateResult {
  EstimateStatus status = EstimateStatus::kEstimated;
  WorkEstimate estimate;  // when estimated
};

// The estimate for a board of n whose first solution has the given columns (0-based, row 0
// first). The same n, columns, probes and seed give the same estimate for any number of threads
// and any kernel, with any standard library: the generator is std::mt19937_64, whose sequence
// the standard fixes, drawn from by integer arithmetic alone, and the doubles are added up in
// one order. Only a target whose doubles round otherwise (32-bit x86's x87, which keeps more
// bits between operations) could differ, in their last bits.
EstimateResult estimate_work(std::int32_t n, std::span<const Column> solution,
                             const EstimateOptions& options);

// Estimates of the same work from the same solution, each made with a seed of its own (the ranks
// of a job, each probing), as one: their mean weighted by their probes, which keeps it unbiased,
// with its standard error and intervals. At least one estimate.
WorkEstimate combined_estimate(std::int32_t n, std::span<const Column> solution,
                               std::span<const WorkEstimate> estimates);
