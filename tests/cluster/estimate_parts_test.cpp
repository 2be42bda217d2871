// The estimate's parts without MPI: its options on the command line, the first solution as the
// user gives it, and the lines it writes.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "command_line.h"
#include "count_estimate.h"
#include "estimate_share.h"
#include "estimate_text.h"
#include "first_solution.h"

namespace {

// The vector is taken by value so that the program's name can go in front, where argv[0] stands.
// The count passed on includes it, as argc does.
CommandLine parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "queens-cluster");
  return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

// Turns a parse into one comparable string. A command line taken without complaint gives
// "(accepted)", so a mistake that slips through shows as a plain mismatch in the tests below
// instead of reading a Problem that is not there.
std::string reason_of(const CommandLine& parsed) {
  const auto* error = std::get_if<Problem>(&parsed);
  if (error == nullptr) return "(accepted)";
  // The reason alone, without the program's name before it and where to look after it.
  std::string reason = error->line();
  const std::string before = "queens-cluster: ";
  const std::string after = " (see queens-cluster --help)";
  // Each end is cut off on its own and only where it is found, so a line worded otherwise keeps
  // its extra text and fails the comparison. "queens-cluster: --probes needs a value (see
  // queens-cluster --help)" comes down to "--probes needs a value".
  if (reason.starts_with(before)) reason.erase(0, before.size());
  if (reason.ends_with(after)) reason.erase(reason.size() - after.size());
  return reason;
}

TEST(EstimateOptions, TakenWithEstimateOnly) {
  // The values sit at the edges of what is taken: "0009" must be read as decimal 9 despite its
  // leading zeros, and the seed is 2^64 - 1, which a signed 64-bit number could not hold.
  const CommandLine parsed =
      parse({"46", "--estimate", "--first-solution", "1 3 5", "--probes", "0009", "--seed",
             "18446744073709551615", "--ranks", "100", "--threads", "64"});
  // Must be an ASSERT: std::get on the wrong alternative throws, and the reason for the refusal
  // would be lost.
  ASSERT_TRUE(std::holds_alternative<ClusterOptions>(parsed)) << reason_of(parsed);
  const ClusterOptions& options = std::get<ClusterOptions>(parsed);
  EXPECT_TRUE(options.estimate);
  EXPECT_EQ(options.first_solution, "1 3 5");  // read once N is known
  EXPECT_EQ(options.probes, 9);
  EXPECT_EQ(options.seed, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(options.ranks, 100);
  EXPECT_EQ(options.threads, 64);
  // An option left off must stay distinguishable from one given, since the defaults are filled in
  // later: rank_probes, for one, takes a missing number of probes and puts kDefaultProbes in its
  // place.
  const ClusterOptions plain = std::get<ClusterOptions>(parse({"46", "--estimate"}));
  EXPECT_FALSE(plain.probes || plain.seed || plain.ranks || plain.first_solution);
  EXPECT_FALSE(std::get<ClusterOptions>(parse({"46"})).estimate);
}

// Each case gives the whole reason, so the wording is part of what is tested. The last four cases
// leave out --estimate: three of the options then need it, while --first-solution would also go
// with --checkpoint.
TEST(EstimateOptions, EachMistakeIsNamed) {
  struct Case {
    std::vector<const char*> arguments;
    std::string reason;
  };
  // The three beginnings shared by the cases below, each of which adds the refused argument in
  // quotes, exactly as it was typed.
  const std::string probes = "--probes takes a whole number from 1 to 2^63 - 1, not ";
  const std::string seed = "--seed takes a whole number from 0 to 2^64 - 1, not ";
  const std::string ranks = "--ranks takes a whole number from 1 to 10000000, not ";
  for (const Case& c : {
           // Zero is refused by value and not by spelling: "000" fails like "0", though leading
           // zeros as such are fine. The numbers just past the range matter most: 2^64 for the
           // seed and 10000001 for the ranks must be refused, not wrapped round or cut down to the
           // limit.
           Case{{"8", "--estimate", "--probes", "0"}, probes + "\"0\""},
           Case{{"8", "--estimate", "--probes", "000"}, probes + "\"000\""},
           Case{{"8", "--estimate", "--probes", "-5"}, probes + "\"-5\""},
           Case{{"8", "--estimate", "--probes", "2.5"}, probes + "\"2.5\""},
           Case{{"8", "--estimate", "--probes", "1e6"}, probes + "\"1e6\""},
           Case{{"8", "--estimate", "--probes", ""}, probes + "\"\""},
           // 2^63, one past the most.
           Case{{"8", "--estimate", "--probes", "9223372036854775808"},
                probes + "\"9223372036854775808\""},
           Case{{"8", "--estimate", "--seed", "x"}, seed + "\"x\""},
           Case{{"8", "--estimate", "--seed", "-1"}, seed + "\"-1\""},
           Case{{"8", "--estimate", "--seed", "18446744073709551616"},
                seed + "\"18446744073709551616\""},
           Case{{"8", "--estimate", "--ranks", "0"}, ranks + "\"0\""},
           Case{{"8", "--estimate", "--ranks", "-3"}, ranks + "\"-3\""},
           Case{{"8", "--estimate", "--ranks", "10000001"}, ranks + "\"10000001\""},
           Case{{"8", "--estimate", "--threads", "0"},
                "--threads takes a whole number from 1 up, not \"0\""},
           Case{{"8", "--estimate", "--probes"}, "--probes needs a value"},
           Case{{"8", "--estimate", "--first-solution"}, "--first-solution needs a value"},
           Case{{"8", "--probes", "5"}, "--probes goes with --estimate"},
           Case{{"8", "--seed", "5"}, "--seed goes with --estimate"},
           Case{{"8", "--ranks", "5"}, "--ranks goes with --estimate"},
           Case{{"8", "--first-solution", "1 5 8 6 3 7 2 4"},
                "--first-solution goes with --estimate or --checkpoint"},
       }) {
    EXPECT_EQ(reason_of(parse(c.arguments)), c.reason) << c.arguments.back();
  }
}

// The first solution of N = 8, as the search finds it.
const std::vector<Column> kFirstOf8 = {0, 4, 7, 5, 2, 6, 1, 3};

// Users write columns from 1 and the program keeps them from 0, so "1 5 8 6 3 7 2 4" must come
// back as 0 4 7 5 2 6 1 3. Blanks, tabs and commas with or without a blank all separate, blanks at
// either end are ignored, and "004" is 4.
TEST(FirstSolution, ReadInAnyOfTheWaysItIsWritten) {
  for (const char* text : {"1 5 8 6 3 7 2 4", "  1 5 8 6 3 7 2 4 ", "1,5,8,6,3,7,2,4",
                           "1, 5, 8, 6, 3, 7, 2, 4", "1\t5 8 6 3 7 2 004"}) {
    // The result is either the columns or a string with the reason, so the alternative held tells
    // success from failure.
    const auto read = read_first_solution(text, 8);
    ASSERT_TRUE(std::holds_alternative<std::vector<Column>>(read)) << text;
    EXPECT_EQ(std::get<std::vector<Column>>(read), kFirstOf8) << text;
  }
}

// Where a text has several mistakes, the cases fix which one is named. "1 5 8 6 3 7 2 4 1" repeats
// column 1 but is refused for its nine columns. "1 5 8 6 3 7 2 5" also puts rows 6 and 8 on a
// diagonal (columns 7 and 5), yet the repeated column is named.
TEST(FirstSolution, EachMistakeIsNamed) {
  struct Case {
    const char* text;
    std::string reason;
  };
  // For text that is not made of plain numbers: a sign, a decimal point, a letter or a semicolon
  // gets the whole text quoted back. A number made of digits alone is instead named with its row
  // when it is out of range, even one too long for 64 bits.
  const std::string not_columns =
      "--first-solution takes the columns of rows 1 to 8, each from 1 "
      "to 8, not ";
  for (const Case& c : {
           Case{"1 5 8 6 3 7 2", "--first-solution has 7 columns, not one for each of the 8 rows"},
           Case{"1 5 8 6 3 7 2 4 1",
                "--first-solution has 9 columns, not one for each of the 8 rows"},
           Case{"", "--first-solution has 0 columns, not one for each of the 8 rows"},
           Case{"1 5 8 6 3 7 2 x", not_columns + "\"1 5 8 6 3 7 2 x\""},
           Case{"1 5 8 6 3 7 2 -4", not_columns + "\"1 5 8 6 3 7 2 -4\""},
           Case{"1 5 8 6 3 7 2 4.0", not_columns + "\"1 5 8 6 3 7 2 4.0\""},
           Case{"1;5;8;6;3;7;2;4", not_columns + "\"1;5;8;6;3;7;2;4\""},
           Case{"1 5 9 6 3 7 2 4", "--first-solution's column \"9\" in row 3 is outside 1 to 8"},
           Case{"0 5 8 6 3 7 2 4", "--first-solution's column \"0\" in row 1 is outside 1 to 8"},
           Case{"1 5 8 6 3 7 2 99999999999999999999",
                "--first-solution's column \"99999999999999999999\" in row 8 is outside 1 to 8"},
           Case{"1 5 8 6 3 7 2 5", "--first-solution has column 5 twice, in row 2 and row 8"},
           Case{"1 2 8 6 3 7 5 4",
                "--first-solution's queens in row 1 and row 2 attack each other along a "
                "diagonal"},
           // The first pair, row by row: rows 3 and 7 (8 and 4) before rows 6 and 7.
           Case{"1 5 8 6 3 7 4 2",
                "--first-solution's queens in row 3 and row 7 attack each other along a "
                "diagonal"},
       }) {
    const auto read = read_first_solution(c.text, 8);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.text;
    EXPECT_EQ(std::get<std::string>(read), c.reason) << c.text;
  }
}

// Positions compare row by row. {0, 4, 7, 5, 2, 5} falls short because 5 < 6 in the sixth row, and
// {0, 5} is past because 5 > 4 in the second. A position that is a beginning of the solution
// counts as passed, as its whole branch is done; the empty one is the exception, for it means that
// nothing has been counted.
TEST(FirstSolution, PassedOnceTheSearchStandsAtOrAfterIt) {
  struct Case {
    std::vector<Column> position;
    bool passed;
  };
  for (const Case& c : {
           Case{{}, false},      // nothing counted
           Case{{0, 3}, false},  // before it, in an earlier branch
           Case{{0, 4, 7, 5, 2, 5}, false},
           Case{{0, 4}, true},  // its own branch, counted whole
           Case{{0, 4, 7, 5, 2, 6}, true},
           Case{{0, 5}, true},  // after it
           Case{{1}, true},
       }) {
    EXPECT_EQ(passed_by(c.position, kFirstOf8), c.passed) << columns_text(c.position);
  }
}

// Each unit but the last is kept until the next one reaches 2: 119 s stays in seconds, 120 s is
// 2.0 min, 7199 s is still 120 min.
TEST(EstimateText, TimesInTheUnitAPersonReads) {
  struct Case {
    double seconds;
    const char* text;
  };
  // One decimal is shown below 10 and none from there on, judged after rounding: 9.96 gives "10
  // s", not "10.0 s". 3.25 is exact in binary, a true tie, and goes to the even digit, 3.2. A year
  // is 365.25 days: 1e12 s comes to 31688 of them, where 365 days would give 31710.
  for (const Case& c : {
           Case{0, "0.0 s"},
           Case{0.04, "0.0 s"},
           Case{3.25, "3.2 s"},
           Case{9.96, "10 s"},
           Case{119, "119 s"},
           Case{120, "2.0 min"},
           Case{1020, "17 min"},
           Case{7199, "120 min"},
           Case{7200, "2.0 h"},
           Case{50400, "14 h"},
           Case{172800, "2.0 days"},
           Case{730 * 86400.0, "2.0 years"},
           Case{1e12, "31688 years"},
       }) {
    EXPECT_EQ(duration_text(c.seconds), c.text) << c.seconds;
  }
}

// Estimates are written with four digits and their standard errors with two. The time is the moves
// over the rate: 7.132e15 / 1.4e11 is about 50,900 s, or 14 h.
TEST(EstimateText, EstimatedLinesAndWhatIf) {
  EstimateFindings findings;
  findings.estimate.visits = 1.51744414087791e14;
  findings.estimate.standard_error = 1.52638848402e11;
  findings.estimate.visits_95 = {1.51445247442282e14, 1.52043580733299e14};
  findings.estimate.moves = 7.131987462125122e15;
  findings.estimate.moves_standard_error = 7.174025874875e12;
  findings.estimate.moves_95 = {7.11792662978621e15, 7.146048294464035e15};
  findings.estimate.probes = 3999987;
  findings.seed = 12345;
  findings.seconds = 3.251;
  findings.rate = 1.4e11;
  findings.threads = 5;
  const std::string lines =
      "visits 1.517e14 se 1.5e11 low 1.514e14 high 1.520e14\n"
      "moves 7.132e15 se 7.2e12 low 7.118e15 high 7.146e15\n"
      "probes 3999987 seed 12345 seconds 3.25\n"
      "rate 1.4e11 moves/s ranks 1 threads 5\n"
      "time 14 h\n";
  // A null what-if leaves out the second pair of rate and time lines.
  EXPECT_EQ(estimate_lines(findings, nullptr), lines);
  // As fast a thread, on 100 ranks of 64 threads each.
  const WhatIf what_if{100, 64};
  // The measured rate is divided among its threads and scaled up: 1.4e11 / 5 is 2.8e10 a thread,
  // times 6400 threads is 1.792e14, shown as 1.8e14. The moves then take 39.8 s, shown as 40 s.
  // The lines for the measured rate stay as they were, and these two follow them.
  EXPECT_EQ(estimate_lines(findings, &what_if), lines +
                                                    "rate 1.8e14 moves/s ranks 100 threads 6400\n"
                                                    "time 40 s\n");
}

// With no standard error the numbers are exact and are written out in full, without an exponent.
// Fields not set here show their defaults: no probes, no seconds, one thread. The time still
// follows from the rate: 981 / 2.5e-3 is 392,400 s, or 4.5 days.
TEST(EstimateText, CountedOutrightIsWhole) {
  EstimateFindings findings;
  findings.estimate.visits = 112;
  findings.estimate.visits_95 = {112, 112};
  findings.estimate.moves = 981;
  findings.estimate.moves_95 = {981, 981};
  findings.rate = 2.5e-3;  // never this slow, but still said in its unit
  findings.seed = 7;
  EXPECT_EQ(estimate_lines(findings, nullptr),
            "visits 112 se 0 low 112 high 112\n"
            "moves 981 se 0 low 981 high 981\n"
            "probes 0 seed 7 seconds 0.00\n"
            "rate 2.5e-3 moves/s ranks 1 threads 1\n"
            "time 4.5 days\n");
}

}  // namespace

namespace {

TEST(EstimateShare, ProbesSharedOutAndSeedsOfTheirOwn) {
  // Shared out, the ranks make the probes asked for; none is left with none.
  std::int64_t all = 0;
  // 1000003 does not divide by 7 (four are left over), so the sum comes out right only if the
  // remainder is shared out too.
  for (int rank = 0; rank < 7; ++rank) all += rank_probes(1000003, rank, 7);
  EXPECT_EQ(all, 1000003);
  // Two probes among five ranks would leave the last rank with none; it gets one all the same, so
  // such a job may make more probes than were asked for.
  EXPECT_EQ(rank_probes(2, 4, 5), 1);
  // Without a number asked for, the default is each rank's own and is not divided among the ranks.
  EXPECT_EQ(rank_probes(std::nullopt, 3, 5), kDefaultProbes);
  // Rank 0 keeps the seed; the others' never match a rank 0 of a nearby seed, nor each other.
  EXPECT_EQ(rank_seed(12345, 0), 12345u);
  // A set drops repeats, so it reaches 10,000 entries only if all 100 x 100 pairs of seed and rank
  // give different seeds. Simply adding the rank to the seed would give 199.
  std::set<std::uint64_t> seeds;
  for (std::uint64_t seed = 0; seed < 100; ++seed) {
    for (int rank = 0; rank < 100; ++rank) seeds.insert(rank_seed(seed, rank));
  }
  EXPECT_EQ(seeds.size(), 100u * 100u);
}

// The largest seed uses all 64 bits, so it would show any bit lost on the way through the words.
// The reader is told N and refuses a solution of another length: eight columns are no share for a
// board of 9.
TEST(EstimateShare, MessagesCarryThemWhole) {
  const EstimateShare share{
      std::numeric_limits<std::uint64_t>::max(), 4000000, 64, {0, 4, 7, 5, 2, 6, 1, 3}};
  const std::optional<EstimateShare> back = share_from(share_words(share), 8);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->seed, share.seed);
  EXPECT_EQ(back->probes, share.probes);
  EXPECT_EQ(back->threads, share.threads);
  EXPECT_EQ(back->solution, share.solution);
  EXPECT_FALSE(share_from(share_words(share), 9));  // of another board
  // A well-formed message with one word spoiled: a share of zero probes must be refused, not run.
  Words no_probes = share_words(share);
  no_probes[1] = 0;
  EXPECT_FALSE(share_from(no_probes, 8));

  // The values are chosen so that rounding would show: least_visits ends in .5 and visits has
  // fifteen digits. The comparisons below are exact, with no tolerance.
  ShareFound found;
  found.estimated = true;
  found.estimate.probes = 3999987;
  found.estimate.visits = 1.51744414087791e14;
  found.estimate.standard_error = 1.52638848402e11;
  found.estimate.counted_visits = 231127773;
  found.estimate.least_visits = 231127900.5;
  found.seconds = 2.54;
  found.rate = 1.4e11;
  found.threads = 5;
  const std::optional<ShareFound> got = found_from(found_words(found));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->estimate.probes, found.estimate.probes);
  EXPECT_EQ(got->estimate.visits, found.estimate.visits);  // bit for bit
  EXPECT_EQ(got->estimate.standard_error, found.estimate.standard_error);
  EXPECT_EQ(got->estimate.counted_visits, found.estimate.counted_visits);
  EXPECT_EQ(got->estimate.least_visits, found.estimate.least_visits);
  EXPECT_EQ(got->seconds, found.seconds);
  EXPECT_EQ(got->rate, found.rate);
  EXPECT_EQ(got->threads, found.threads);
  Words negative = found_words(found);
  // The word gets the bits of -1.0, not the integer -1, because fractions travel as their bit
  // patterns.
  negative[2] = std::bit_cast<std::int64_t>(-1.0);
  EXPECT_FALSE(found_from(negative));
  // A message with no words must be refused before any word of it is read.
  EXPECT_FALSE(found_from({}));
}

}  // namespace

namespace {

// The share of a count's work, against an estimate of 1e6 visits, 95 % between 9.9e5 and 1.01e6.
WorkEstimate an_estimate() {
  // The interval is 1.96 standard errors to each side: 1.96 x 5102 is 10,000.
  WorkEstimate estimate;
  estimate.visits = 1e6;
  estimate.standard_error = 5102;
  estimate.visits_95 = {9.9e5, 1.01e6};
  return estimate;
}

TEST(WorkShare, TheShareWithItsIntervalAndTheTimeLeft) {
  // The interval comes from dividing the visits by each end of the estimate's own: 372,000 /
  // 1.01e6 is 36.8 % and 372,000 / 9.9e5 is 37.6 %, so half the width rounds to 0.4.
  WorkShare share(an_estimate());
  // 372,000 visits of 1e6, 1000 a second: 628 s left; the share between 36.8 % and 37.6 %.
  EXPECT_EQ(share.text(372000, 1000), "37.2 % \u00b1 0.4, 10 min left");
  // A rate of 0 drops the time left altogether, since there is nothing to divide by.
  EXPECT_EQ(share.text(500000, 0), "50.0 % \u00b1 0.5");  // no rate yet
}

TEST(WorkShare, NeverAboveAllNorBackwardsAndAllAtTheEnd) {
  // One object serves the whole loop because it remembers the share it has shown; a new one for
  // each call would have nothing to hold to.
  WorkShare share(an_estimate());
  double last = 0;
  // A count that passes its estimate, and a rate that falls to nothing: the share climbs to
  // 100 % and stays there, the time left at 0.
  for (const double visits : {0.0, 1.0, 2.5e5, 9.9e5, 1e6, 1.2e6, 5e6}) {
    const std::string text = share.text(visits, 10);
    // stod reads the number in front and stops at the blank before the percent sign.
    const double shown = std::stod(text);
    EXPECT_GE(shown, last) << text;
    EXPECT_LE(shown, 100) << text;
    last = shown;
  }
  EXPECT_EQ(share.text(5e6, 10).substr(0, 7), "100.0 %");
  // At 5e6 visits the estimate is passed by 4e6, and the time left is held at 0 instead of turning
  // negative.
  EXPECT_NE(share.text(5e6, 10).find(", 0.0 s left"), std::string::npos);
  // Shown once, a share stays though the visits given were fewer (a part recounted).
  WorkShare again(an_estimate());
  EXPECT_EQ(again.text(6e5, 0).substr(0, 6), "60.0 %");
  EXPECT_EQ(again.text(5e5, 0).substr(0, 6), "60.0 %");
  // The end of the count takes no visits: it goes from 60.0 % straight to all, with no uncertainty
  // left, as the total is then known and no longer estimated.
  EXPECT_EQ(again.finished_text(), "100.0 % \u00b1 0.0, 0.0 s left");
}

}  // namespace
