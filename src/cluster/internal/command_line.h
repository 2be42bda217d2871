#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "problem.h"

// What the command line asks for.
struct ClusterOptions {
  std::int32_t n = 0;
  std::optional<std::string> checkpoint;  // the checkpoint file's path, when one is kept
  double checkpoint_every = 20;           // seconds
  double progress_every = 60;             // seconds
  double silence_limit = 120;             // seconds a rank may go unheard before it is gone
  std::optional<std::int32_t> threads;    // each rank's counting threads, when the user sets them
  // --estimate: the work of the count estimated, nothing counted; --threads is then the
  // what-if's threads a rank, beside ranks.
  bool estimate = false;
  // As given: 1-based columns, row 1 first; for --estimate, or kept by the checkpoint's count.
  std::optional<std::string> first_solution;
  std::optional<std::int64_t> probes;  // the estimate's, at least 1
  std::optional<std::uint64_t> seed;   // the estimate's
  std::optional<std::int32_t> ranks;   // the estimate's what-if, at least 1
};

// More counting threads than any machine has processors: a rank asked for more starts this many.
inline constexpr std::int32_t kMostThreads = 4096;
// More ranks than any cluster runs, for the estimate's what-if.
inline constexpr std::int32_t kMostRanks = 10'000'000;

struct HelpWanted {};

// Or why it can't be used: the line that says what is wrong, and where to look.
using CommandLine = std::variant<ClusterOptions, HelpWanted, Problem>;

// N is one number of queens' rule and nothing else (whole_number, number_rule.h): decimal
// digits, with an optional leading "+" and any number of leading zeros, from kMinBoardSize to
// kMaxBoardSize, with white space around them; an argument of "-" and a digit is a wrong N, not
// an option. SECONDS
// is decimal digits with at most one point, at least each option's least (0.01 s, and 1 s for
// --silence-limit); beyond 1e9 it counts as 1e9. K (--threads) is decimal digits from 1 up;
// beyond kMostThreads it counts as kMostThreads. --probes P is decimal digits from 1 to 2^63 - 1,
// --seed S from 0 to 2^64 - 1, --ranks R from 1 to kMostRanks; they go with --estimate only, and
// --first-solution (its columns are read once N is known, first_solution.h) with --estimate or
// --checkpoint. Options may come
// before or after N; "--help" anywhere wins.
CommandLine parse_command_line(int argc, const char* const* argv);
