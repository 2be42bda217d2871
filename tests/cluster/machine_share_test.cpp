// How the ranks of a machine share its processors, and what a rank's hello says of where it runs.
#include "machine_share.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Processors first to last - 1, as a set.
ProcessorSet processors(int first, int last) {
  // Processor c is bit c % 64 of word c / 64. So processors(60, 130) sets bits 60 to 63 of the
  // first word, all of the second, and bits 0 and 1 of the third: 70 processors.
  ProcessorSet set;
  for (int cpu = first; cpu < last; ++cpu) {
    const auto word = static_cast<std::size_t>(cpu / 64);
    // Grown only as far as a processor needs, so an empty range gives a set of no words at all.
    // The 1 shifted below has to be 64 bits wide, as the shift goes up to 63.
    if (set.size() <= word) set.resize(word + 1, 0);
    set[word] |= std::uint64_t{1} << (cpu % 64);
  }
  return set;
}

// Left out, the usable set is the rank's own, so the rank counts as unbound. An empty usable set
// cannot be told from one left out.
RankPlace on(const std::string& machine, ProcessorSet own, ProcessorSet usable = {}) {
  return {machine, own, usable.empty() ? own : usable};
}

TEST(MachineShare, RanksOfAMachineShareItsProcessors) {
  // Fifteen divides by neither 2 nor 4, so the cases show who gets the remainder: 4 + 4 + 4 + 3
  // for four ranks, 8 + 7 for two.
  const ProcessorSet all = processors(0, 15);
  struct Case {
    const char* name;
    std::vector<RankPlace> ranks;
    std::vector<int> threads;
  };
  const Case cases[] = {
      {"alone", {on("a", all)}, {15}},
      // As many threads as processors, whatever the ranks: the first ones take the larger shares.
      {"four ranks, one machine",
       {on("a", all), on("a", all), on("a", all), on("a", all)},
       {4, 4, 4, 3}},
      {"bound to a core each",
       {on("a", processors(0, 1), all), on("a", processors(1, 2), all)},
       {1, 1}},
      // Each takes no more than it may run on, and the others share the rest.
      {"bound unevenly",
       {on("a", processors(0, 1)), on("a", processors(0, 64)), on("a", processors(0, 64))},
       {1, 32, 31}},
      {"more ranks than processors",
       {on("a", processors(0, 2)), on("a", processors(0, 2)), on("a", processors(0, 2))},
       {1, 1, 1}},
      // Machines apart: each shares its own.
      {"two machines",
       {on("a", all), on("b", processors(0, 4)), on("a", all), on("b", processors(0, 4))},
       {8, 2, 7, 2}},
      {"processors past the first word",
       {on("a", processors(60, 130)), on("a", processors(60, 130))},
       {35, 35}},
      {"nothing known of its processors", {on("a", {}), on("a", {})}, {1, 1}},
  };
  // Without a fixed number of threads, the plan has to come from the sets. The expected threads
  // are in the order of the ranks, also where two machines alternate. In the uneven case the first
  // rank can use only 1 of the 64 processors, which leaves 63 for the other two: 32 and 31.
  for (const Case& c : cases) {
    const ThreadPlan plan = plan_threads(c.ranks, std::nullopt);
    EXPECT_EQ(plan.threads, c.threads) << c.name;
  }
  // --threads K: K each, wherever they run.
  EXPECT_EQ(plan_threads({on("a", all), on("a", all), on("b", processors(0, 1))}, 3).threads,
            (std::vector<int>{3, 3, 3}));
}

TEST(MachineShare, RanksBoundToFewerProcessorsThanTheMachineLetsThemUseAreSaidOnce) {
  const ProcessorSet four = processors(0, 4);
  struct Case {
    const char* name;
    std::vector<RankPlace> ranks;
    std::optional<std::string> bound;
  };
  // What counts is the union of the ranks' own sets on a machine against what is usable there:
  // processors 0 and 1 make 2 of 4, which is reported, while 0-1 and 2-3 together make all 4,
  // which is not. With several machines bound, the first is named with its own numbers and the
  // others are only counted.
  const Case cases[] = {
      {"unbound", {on("node1", four, four), on("node1", four, four)}, std::nullopt},
      {"each bound, together all",
       {on("node1", processors(0, 2), four), on("node1", processors(2, 4), four)},
       std::nullopt},
      {"bound to a core each",
       {on("node1", processors(0, 1), four), on("node1", processors(1, 2), four)},
       "queens-cluster: the ranks on node1 are bound to 2 of the 4 processors the job may use "
       "there; --bind-to none lets them count with all 4"},
      {"several machines",
       {on("node1", four), on("node2", processors(0, 1), four), on("node3", processors(0, 1), four),
        on("node4", processors(0, 2), four)},
       "queens-cluster: the ranks on node2 (and on 2 other machines) are bound to 1 of the 4 "
       "processors the job may use there; --bind-to none lets them count with all 4"},
      {"a name that is not plain text",
       {on("a\x1b", processors(0, 1), four)},
       "queens-cluster: the ranks on a\\x1b are bound to 1 of the 4 processors the job may use "
       "there; --bind-to none lets them count with all 4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plan_threads(c.ranks, std::nullopt).bound, c.bound) << c.name;
  }
}

TEST(MachineShare, AHelloCarriesThePlaceWhole) {
  // Between them the places have sets of one word and of four, no processors at all, an empty
  // name, one of exactly 256 characters, and bytes that are not text.
  for (const RankPlace& place :
       {on("node7.cluster.example", processors(0, 15), processors(0, 200)), on("", {}, {}),
        on(std::string(256, 'x'), processors(3, 4)), on("\xff\x01 odd", processors(0, 64))}) {
    EXPECT_EQ(place_from(place_words(place)), place) << place.machine;
  }
  // Longer names are cut: the name only tells machines apart.
  EXPECT_EQ(place_from(place_words(on(std::string(300, 'y'), {})))->machine, std::string(256, 'y'));
  // Seventy processors take two words, so dropping the last one cuts into the sets. The other bad
  // hellos are too short, or start with numbers that are negative or far larger than what follows.
  const Words good = place_words(on("node1", processors(0, 70)));
  for (Words bad : {Words{}, Words{1}, Words{-1, 0}, Words{0, -1}, Words{5000, 0}, Words{0, 5000},
                    Words(good.begin(), good.end() - 1)}) {
    EXPECT_FALSE(place_from(bad));
  }
  // A word too many is refused as well: a hello has to be exactly as long as its contents need.
  Words longer = good;
  longer.push_back(0);
  EXPECT_FALSE(place_from(longer));
}

// The machine running the test is not known beforehand, so only what holds anywhere is checked.
// The last line says that the rank's own processors are among the usable ones, since adding them
// to that set changes nothing.
TEST(MachineShare, ThisProcessRunsWhereTheSystemSays) {
  const RankPlace here = this_rank_place();
  EXPECT_FALSE(here.machine.empty());
  EXPECT_GE(processor_count(here.own), 1);
  EXPECT_EQ(united(here.usable, here.own), here.usable);
}

}  // namespace
