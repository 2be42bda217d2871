#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "messages.h"

// The processors a process may run on (its affinity mask): bit i of word i / 64 stands for
// processor i. Words rather than cpu_set_t, so that a set travels in a message, of any size.
using ProcessorSet = std::vector<std::uint64_t>;

int processor_count(const ProcessorSet& set);
ProcessorSet united(const ProcessorSet& a, const ProcessorSet& b);

// Where a rank runs: its machine, the processors it may run on, and those the machine lets the
// job use there: its own and its launcher's (the process that started it, mpirun's, a daemon's
// or srun's step), which a launcher that binds its ranks keeps for itself.
struct RankPlace {
  std::string machine;
  ProcessorSet own;
  ProcessorSet usable;

  friend bool operator==(const RankPlace&, const RankPlace&) = default;
};

// This process's place, as the system tells it.
RankPlace this_rank_place();

// A place as a rank's hello carries it to rank 0, and back; nothing for words that are not one.
Words place_words(const RankPlace& place);
std::optional<RankPlace> place_from(const Words& words);

// How many threads each rank counts with: the ranks of a machine share the processors they may
// run on together, each taking no more than its own, so that they run as many counting threads
// as those processors, whatever binding the launcher chose; at least one each. fixed, when the
// user gives it, is every rank's. bound, when the ranks of a machine were bound to fewer
// processors than it lets the job use: the line that says so, once for the whole job.
struct ThreadPlan {
  std::vector<int> threads;  // by rank
  std::optional<std::string> bound;
};
ThreadPlan plan_threads(const std::vector<RankPlace>& ranks, std::optional<int> fixed);
