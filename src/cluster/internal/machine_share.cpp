#include "machine_share.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <fstream>
#include <map>

#include "cluster_texts.h"
#include "printable.h"

namespace {

// Sets of up to this many processors, and machine names up to this long, in a message.
constexpr std::size_t kMostSetWords = 1024;
constexpr std::size_t kMostNameBytes = 256;
constexpr std::size_t kBytesPerWord = sizeof(std::int64_t);

std::optional<ProcessorSet> processors_of(pid_t pid) {
  // The set the kernel takes grows until it holds every processor it knows.
  for (std::size_t processors = 1024; processors <= kMostSetWords * 64; processors *= 2) {
    cpu_set_t* set = CPU_ALLOC(processors);
    if (set == nullptr) return std::nullopt;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(size, set);
    if (::sched_getaffinity(pid, size, set) == 0) {
      ProcessorSet words((processors + 63) / 64, 0);
      for (std::size_t cpu = 0; cpu < processors; ++cpu) {
        if (CPU_ISSET_S(cpu, size, set)) words[cpu / 64] |= std::uint64_t{1} << (cpu % 64);
      }
      CPU_FREE(set);
      while (!words.empty() && words.back() == 0) words.pop_back();
      return words;
    }
    CPU_FREE(set);
    if (errno != EINVAL) return std::nullopt;
  }
  return std::nullopt;
}

std::string machine_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "this machine";
  return name;
}

}  // namespace

int processor_count(const ProcessorSet& set) {
  int count = 0;
  for (const std::uint64_t word : set) count += std::popcount(word);
  return count;
}

ProcessorSet united(const ProcessorSet& a, const ProcessorSet& b) {
  ProcessorSet set(std::max(a.size(), b.size()), 0);
  for (std::size_t i = 0; i < a.size(); ++i) set[i] |= a[i];
  for (std::size_t i = 0; i < b.size(); ++i) set[i] |= b[i];
  return set;
}

namespace {

// Whether a launcher started this process: each sets the rank's number in its environment. A
// process started by hand takes its processors from whoever started it, as they chose. The
// environment the process started with, since MPI sets these variables itself in a process
// that no launcher started.
bool launched() {
  std::ifstream file("/proc/self/environ", std::ios::binary);
  std::string variable;
  while (std::getline(file, variable, '\0')) {
    for (const char* name :
         {"OMPI_COMM_WORLD_SIZE=", "PMI_SIZE=", "PMIX_RANK=", "SLURM_STEP_ID="}) {
      if (variable.starts_with(name)) return true;
    }
  }
  return false;
}

}  // namespace

RankPlace this_rank_place() {
  RankPlace place{machine_name(), processors_of(0).value_or(ProcessorSet{}), {}};
  place.usable = place.own;
  if (launched()) {
    place.usable = united(place.own, processors_of(::getppid()).value_or(ProcessorSet{}));
  }
  return place;
}

// [words in each set, bytes of the name, the own set, the usable set, the name 8 bytes a word].
Words place_words(const RankPlace& place) {
  const std::size_t set_words = std::max(place.own.size(), place.usable.size());
  const std::string name = place.machine.substr(0, kMostNameBytes);
  Words words{static_cast<std::int64_t>(set_words), static_cast<std::int64_t>(name.size())};
  for (const ProcessorSet* set : {&place.own, &place.usable}) {
    for (std::size_t i = 0; i < set_words; ++i) {
      words.push_back(static_cast<std::int64_t>(i < set->size() ? (*set)[i] : 0));
    }
  }
  for (std::size_t at = 0; at < name.size(); at += kBytesPerWord) {
    std::uint64_t word = 0;
    for (std::size_t byte = 0; byte < kBytesPerWord && at + byte < name.size(); ++byte) {
      word |= std::uint64_t{static_cast<unsigned char>(name[at + byte])} << (8 * byte);
    }
    words.push_back(static_cast<std::int64_t>(word));
  }
  return words;
}

std::optional<RankPlace> place_from(const Words& words) {
  if (words.size() < 2 || words[0] < 0 || words[1] < 0 ||
      static_cast<std::uint64_t>(words[0]) > kMostSetWords ||
      static_cast<std::uint64_t>(words[1]) > kMostNameBytes) {
    return std::nullopt;
  }
  const auto set_words = static_cast<std::size_t>(words[0]);
  const auto name_bytes = static_cast<std::size_t>(words[1]);
  if (words.size() != 2 + 2 * set_words + (name_bytes + kBytesPerWord - 1) / kBytesPerWord) {
    return std::nullopt;
  }
  RankPlace place;
  std::size_t at = 2;
  for (ProcessorSet* set : {&place.own, &place.usable}) {
    for (std::size_t i = 0; i < set_words; ++i) {
      set->push_back(static_cast<std::uint64_t>(words[at++]));
    }
    while (!set->empty() && set->back() == 0) set->pop_back();  // as processors_of gives it
  }
  for (std::size_t byte = 0; byte < name_bytes; ++byte) {
    const auto word = static_cast<std::uint64_t>(words[at + byte / kBytesPerWord]);
    place.machine.push_back(static_cast<char>((word >> (8 * (byte % kBytesPerWord))) & 0xff));
  }
  return place;
}

ThreadPlan plan_threads(const std::vector<RankPlace>& ranks, std::optional<int> fixed) {
  ThreadPlan plan{std::vector<int>(ranks.size(), 1), std::nullopt};
  std::map<std::string, std::vector<std::size_t>> machines;
  std::vector<std::string> order;  // machines by their first rank
  for (std::size_t rank = 0; rank < ranks.size(); ++rank) {
    auto [entry, added] = machines.try_emplace(ranks[rank].machine);
    if (added) order.push_back(ranks[rank].machine);
    entry->second.push_back(rank);
  }
  struct Bound {
    std::string machine;
    int processors, usable;
  };
  std::vector<Bound> bound;
  for (const std::string& machine : order) {
    std::vector<std::size_t>& members = machines[machine];
    ProcessorSet together;
    ProcessorSet usable;
    for (const std::size_t rank : members) {
      together = united(together, ranks[rank].own);
      usable = united(usable, united(ranks[rank].usable, ranks[rank].own));
    }
    const int processors = std::max(processor_count(together), 1);
    if (processor_count(usable) > processors) {
      bound.push_back({machine, processors, processor_count(usable)});
    }
    // The ranks that may run on the fewest processors first: each takes its share of what is
    // left, but no more than its own, and those after it share the rest.
    const auto own = [&](std::size_t rank) {
      return std::max(processor_count(ranks[rank].own), 1);
    };
    std::stable_sort(members.begin(), members.end(),
                     [&](std::size_t a, std::size_t b) { return own(a) < own(b); });
    int left = processors;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const int sharing = static_cast<int>(members.size() - i);
      const int share = left > 0 ? (left + sharing - 1) / sharing : 1;
      const int threads = std::max(std::min(own(members[i]), share), 1);
      plan.threads[members[i]] = fixed.value_or(threads);
      left -= threads;
    }
  }
  if (!bound.empty()) {
    plan.bound = bound_ranks(printable(bound[0].machine), bound[0].processors, bound[0].usable,
                             static_cast<int>(bound.size()) - 1);
  }
  return plan;
}
