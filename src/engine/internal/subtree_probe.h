#pragma once

#include <cstdint>

#include "bitboard.h"

// What a run of random probes into one subtree found: the mean and the spread of their
// estimates of its size, kept as Welford's running sums so that runs made apart (on other
// threads) combine into exactly what one run would hold.
struct ProbeSums {
  double probes = 0;
  double mean = 0;
  double squares = 0;  // the sum of squared differences from the mean
  // A probe came upon a full board: a solution in a subtree that the search walks before the one
  // it was given, which is then not the first.
  bool solution_seen = false;

  void add(double estimate);
  // Chan's combination of two runs, in this order: the result depends only on the two.
  void merge(const ProbeSums& other);
  // The variance of one probe's estimate (0 with fewer than two probes).
  double variance() const;
};

// Makes `probes` probes from the node (at `depth`: queens on rows 0 to depth - 1 of a board of
// n) down its subtree, each an unbiased estimate of the number of nodes in it, the node itself
// included: Knuth's estimator, each probe a random path from the node that adds up the nodes
// beside it weighted by the inverse of the chance of taking it. The child taken is drawn in
// proportion to the squares its queens leave open a few rows down, which the size of a subtree
// follows closely: the weights stay near the sizes they stand for, and the rare path whose
// product of branchings would dwarf every other (the plain estimator's heavy tail) has a chance
// to match. The draws come from std::mt19937_64 seeded with `seed`, through nothing but integer
// arithmetic, so that a seed gives the same probes on every target.
ProbeSums probe_subtree(std::int32_t n, const Node& node, std::int32_t depth, std::int64_t probes,
                        std::uint64_t seed);
