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
};

// More counting threads than any machine has processors: a rank asked for more starts this many.
inline constexpr std::int32_t kMostThreads = 4096;

struct HelpWanted {};

// Or why it can't be used: the line that says what is wrong, and where to look.
using CommandLine = std::variant<ClusterOptions, HelpWanted, Problem>;

// N is one number of queens' rule and nothing else (whole_number, number_rule.h): decimal
// digits, with an optional leading "+" and any number of leading zeros, from kMinBoardSize to
// kMaxBoardSize, with white space around them; an argument of "-" and a digit is a wrong N, not
// an option. SECONDS
// is decimal digits with at most one point, at least each option's least (0.01 s, and 1 s for
// --silence-limit); beyond 1e9 it counts as 1e9. K (--threads) is decimal digits from 1 up;
// beyond kMostThreads it counts as kMostThreads. Options may come before or after N; "--help"
// anywhere wins.
CommandLine parse_command_line(int argc, const char* const* argv);
