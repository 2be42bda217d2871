// Rank 0's ledger, fed by hand: parts counted in any order, parts after a solution never
// coming back, and searches stopped at a checkpoint and resumed all give the answer of the
// search on one machine.
#include "part_ledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "count.h"
#include "parallel_search.h"

namespace {

PartCount count_part(std::int32_t n, const Part& part) {
  const std::optional<Count> result =
      find_first_solution_below(n, part.path, {1, fastest_kernel(), nullptr});
  return {part.sequence, *result, 1.0};
}

// Hands out up to `window` parts at a time and adds their counts back shuffled, as ranks would
// send them, until the ledger is done or `parts` parts have been added.
void run(PartLedger& ledger, std::int32_t n, std::mt19937& random, std::size_t window,
         std::size_t parts = SIZE_MAX) {
  std::vector<Part> out;
  std::size_t added = 0;
  while (!ledger.done() && added < parts) {
    while (out.size() < window) {
      std::optional<Part> part = ledger.next_part();
      if (!part) break;
      out.push_back(std::move(*part));
    }
    if (out.empty()) break;
    std::shuffle(out.begin(), out.end(), random);
    const Part part = out.back();
    out.pop_back();
    // A part after a known solution is called off: it never comes back.
    const std::optional<std::int64_t> solution = ledger.first_solution_part();
    if (solution && part.sequence > *solution) continue;
    ledger.add(count_part(n, part), 1.0);
    ++added;
  }
}

void expect_answer_of_one_machine(const Checkpoint& checkpoint, std::int32_t n) {
  const Count whole = find_first_solution(n, {1, fastest_kernel(), nullptr});
  ASSERT_TRUE(checkpoint.answer);
  EXPECT_EQ(to_decimal(checkpoint.visits), std::to_string(whole.visits));
  EXPECT_EQ(to_decimal(checkpoint.answer->moves), to_decimal(moves_of(n, whole)));
  EXPECT_TRUE(std::equal(checkpoint.answer->columns.begin(), checkpoint.answer->columns.end(),
                         whole.columns.begin()));
}

TEST(PartLedger, PartsAddedUpInAnyOrderGiveTheAnswerOfOneMachine) {
  std::mt19937 random(17);
  for (const std::int32_t n : {4, 5, 8, 13, 21, 27}) {
    for (const std::size_t window : {1, 3, 16}) {
      SCOPED_TRACE("N = " + std::to_string(n) + ", " + std::to_string(window) + " parts out");
      PartLedger ledger(Checkpoint{n, 0, {}, std::nullopt});
      run(ledger, n, random, window);
      ASSERT_TRUE(ledger.done());
      expect_answer_of_one_machine(ledger.checkpoint(), n);
    }
  }
}

TEST(PartLedger, ASearchStoppedAtAnyCheckpointAndResumedGivesTheSameAnswer) {
  std::mt19937 random(5);
  for (const std::int32_t n : {13, 21, 27}) {
    for (const std::size_t stop_after : {0, 1, 7, 40}) {
      SCOPED_TRACE("N = " + std::to_string(n) + ", stopped after " + std::to_string(stop_after));
      Checkpoint at{n, 0, {}, std::nullopt};
      // Stopped twice, the second time from the resumed search.
      for (int stop = 0; stop < 2 && !at.answer; ++stop) {
        PartLedger ledger(at);
        run(ledger, n, random, 4, stop_after);
        at = ledger.checkpoint();
        EXPECT_LE(ledger.moves_so_far(), static_cast<WideCount>(n + 1) * at.visits);
      }
      if (!at.answer) {
        PartLedger ledger(at);
        run(ledger, n, random, 4);
        at = ledger.checkpoint();
      }
      expect_answer_of_one_machine(at, n);
    }
  }
}

// Counts beyond 64 bits: a search resumed with more row visits behind it than 64 bits hold
// adds its own to them exactly, and its moves follow from the sum.
TEST(PartLedger, SumsBeyondSixtyFourBitsAreExact) {
  const std::int32_t n = 13;
  const WideCount behind = WideCount{1} << 70;
  std::mt19937 random(3);
  PartLedger ledger(Checkpoint{n, behind, {}, std::nullopt});
  run(ledger, n, random, 4);
  const Checkpoint done = ledger.checkpoint();
  const Count whole = find_first_solution(n, {1, fastest_kernel(), nullptr});
  ASSERT_TRUE(done.answer);
  EXPECT_EQ(to_decimal(done.visits), to_decimal(behind + static_cast<WideCount>(whole.visits)));
  EXPECT_EQ(to_decimal(done.answer->moves),
            to_decimal(moves_of(n, whole) + behind * static_cast<WideCount>(n + 1)));
}

// Visits whose moves would pass 128 bits, which only a checkpoint edited by hand can bring:
// the answer at the most visits is exact, and one visit more ends the sum where it stood.
TEST(PartLedger, TheAnswerAtTheMostVisitsIsGivenAndOneMoreIsNot) {
  const std::int32_t n = 27;
  const WideCount most = most_visits(n);
  const auto whole =
      static_cast<WideCount>(find_first_solution(n, {1, fastest_kernel(), nullptr}).visits);
  std::mt19937 random(11);
  PartLedger at_most(Checkpoint{n, most - whole, {}, std::nullopt});
  run(at_most, n, random, 4);
  EXPECT_FALSE(at_most.overflowed());
  ASSERT_TRUE(at_most.done());
  const Checkpoint done = at_most.checkpoint();
  ASSERT_TRUE(done.answer);
  EXPECT_EQ(to_decimal(done.visits), to_decimal(most));
  EXPECT_GT(done.answer->moves, most * static_cast<WideCount>(n));  // not wrapped

  for (const Checkpoint& start : {Checkpoint{n, most - whole + 1, {}, std::nullopt},
                                  Checkpoint{n, most + 1, {}, std::nullopt}}) {
    SCOPED_TRACE(checkpoint_text(start));
    PartLedger past(start);
    run(past, n, random, 4);
    EXPECT_TRUE(past.overflowed());
    EXPECT_FALSE(past.done());
    EXPECT_FALSE(past.no_solution());
    EXPECT_FALSE(past.next_part());
    EXPECT_TRUE(past.checkpoint() == start);
    EXPECT_EQ(to_decimal(past.moves_so_far()), to_decimal(~WideCount{0}));
  }
}

// The sum is checked at every part, in whatever order the parts come: the ledger stops at the
// last place where the moves still fit, and nothing after it is added or handed out.
TEST(PartLedger, ASumPastWhatMovesCanHoldStopsAtTheLastCheckpointThatFits) {
  const std::int32_t n = 40;
  const std::int64_t part_visits = 1'000'000;
  const WideCount most = most_visits(n);
  PartLedger ledger(Checkpoint{n, most - 10 * part_visits, {}, std::nullopt});
  int parts = 0;
  while (!ledger.overflowed() && parts < 100) {
    // Three parts out at a time, their counts back last first.
    std::vector<Part> out;
    for (int i = 0; i < 3; ++i) out.push_back(*ledger.next_part());
    for (auto part = out.rbegin(); part != out.rend() && !ledger.overflowed(); ++part) {
      const Checkpoint before = ledger.checkpoint();
      ledger.add({part->sequence, {part_visits, false, {}}, 1.0}, 60.0);
      ++parts;
      if (ledger.overflowed()) {
        EXPECT_TRUE(ledger.checkpoint() == before);
        EXPECT_FALSE(before.position.empty());
        EXPECT_LE(before.visits, most);
        // Short of the most by less than the three counts and the walk above them.
        EXPECT_GT(before.visits, most - 4 * part_visits);
      }
    }
  }
  ASSERT_TRUE(ledger.overflowed());
  EXPECT_GE(parts, 10);
  EXPECT_LE(parts, 12);
  EXPECT_FALSE(ledger.next_part());
  EXPECT_FALSE(ledger.done());
}

// A position past the last solution, which only a checkpoint edited by hand holds, leaves
// nothing to find; the ledger says it went on from there, so that the file takes the blame.
TEST(PartLedger, APositionPastEverySolutionEndsWithNone) {
  std::mt19937 random(2);
  // Column 8 in the first row; the last solution's first five rows; a node after them.
  for (const std::vector<Column>& position :
       {std::vector<Column>{7}, std::vector<Column>{7, 3, 0, 2, 5}, std::vector<Column>{7, 4}}) {
    PartLedger ledger(Checkpoint{8, 1000, position, std::nullopt});
    run(ledger, 8, random, 3);
    EXPECT_TRUE(ledger.no_solution());
    EXPECT_TRUE(ledger.resumed());
  }
  PartLedger from_the_start(Checkpoint{8, 0, {}, std::nullopt});
  EXPECT_FALSE(from_the_start.resumed());
}

TEST(PartLedger, PartsGrowWhileTheyTakeLittleTime) {
  PartLedger ledger(Checkpoint{40, 0, {}, std::nullopt});
  const std::int32_t first_row = ledger.part_row();
  // Parts that take a millisecond each, a minute into the search: too small by far. The walk
  // finishes the subtree it is in before the new row takes effect.
  for (int i = 0; i < 200 && ledger.part_row() > first_row - 2; ++i) {
    const Part part = *ledger.next_part();
    ledger.add({part.sequence, {1000, false, {}}, 0.001}, 60.0);
  }
  EXPECT_EQ(ledger.part_row(), first_row - 2);
}

}  // namespace
