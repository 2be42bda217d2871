#include "progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = ProgressLine::Clock;
using std::chrono::milliseconds;

TEST(ProgressLine, AppearsAfterASecondAndIsRewrittenAtMostFourTimesASecond) {
  std::ostringstream out;
  const Clock::time_point start{};
  ProgressLine line(out, 80, 36, start);

  line.update(start + milliseconds(999), 1000);
  EXPECT_EQ(out.str(), "");

  line.update(start + milliseconds(1000), 2000000);
  EXPECT_EQ(out.str(), "\rsearching N = 36: 2.0e6 moves, 0:01, 2.0e6 moves/s");

  out.str("");
  line.update(start + milliseconds(1249), 3000000);  // too soon
  EXPECT_EQ(out.str(), "");

  // 1e6 more moves in the quarter second since the line was shown: 4e6 moves a second.
  line.update(start + milliseconds(1250), 3000000);
  EXPECT_EQ(out.str(), "\rsearching N = 36: 3.0e6 moves, 0:01, 4.0e6 moves/s");
}

TEST(ProgressLine, AShorterLineCoversTheLongerOneBeforeIt) {
  std::ostringstream out;
  const Clock::time_point start{};
  ProgressLine line(out, 80, 40, start);
  line.update(start + milliseconds(1000), 123456789);
  out.str("");
  line.update(start + milliseconds(2000), 123456789);  // the rate drops to 0
  const std::string shown = "\rsearching N = 40: 1.2e8 moves, 0:02, 0 moves/s";
  EXPECT_EQ(out.str(), shown + "    " + shown);
}

TEST(ProgressLine, ErasesItselfAndOnlyWhenShown) {
  std::ostringstream out;
  const Clock::time_point start{};
  ProgressLine line(out, 80, 34, start);
  line.erase();
  EXPECT_EQ(out.str(), "");
  line.update(start + milliseconds(1500), 5000);
  const std::size_t length = out.str().size() - 1;
  out.str("");
  line.erase();
  EXPECT_EQ(out.str(), "\r" + std::string(length, ' ') + "\r");
  out.str("");
  line.erase();
  EXPECT_EQ(out.str(), "");
}

// Two columns for the echo of a ^C typed during the search, and the last one, stay free.
TEST(ProgressLine, LeavesTheLastThreeColumnsFree) {
  const std::string full = "searching N = 50: 2.9e18 moves, 2:00:00, 4.0e14 moves/s";
  struct Case {
    int width;
    std::size_t shown;
  };
  for (const Case c : {Case{1, 0}, Case{3, 0}, Case{4, 1}, Case{10, 7}, Case{30, 27}, Case{57, 54},
                       Case{58, 55}, Case{80, 55}}) {
    std::ostringstream out;
    const Clock::time_point start{};
    ProgressLine line(out, c.width, 50, start);
    line.update(start + std::chrono::hours(2), 2880000000000000000);
    EXPECT_EQ(out.str(), "\r" + full.substr(0, c.shown)) << "width " << c.width;
  }
}

// The terminal narrowed after the line was drawn: the next line, the blanks that cover the
// longer one before it, and the erasing all stay within the room there is now.
TEST(ProgressLine, FitsATerminalNarrowedSinceItsLastDraw) {
  std::ostringstream out;
  const Clock::time_point start{};
  ProgressLine line(out, 80, 36, start);
  line.update(start + milliseconds(1000), 123456789);
  out.str("");
  line.fit(20);
  line.update(start + milliseconds(2000), 123456789);
  EXPECT_EQ(out.str(), "\rsearching N = 36:");
  out.str("");
  line.erase();
  EXPECT_EQ(out.str(), "\r" + std::string(17, ' ') + "\r");
}

// The program went to the background: the line it drew is the shell's screen now.
TEST(ProgressLine, AForgottenLineIsNeitherErasedNorCovered) {
  std::ostringstream out;
  const Clock::time_point start{};
  ProgressLine line(out, 80, 34, start);
  line.update(start + milliseconds(1000), 123456789);
  out.str("");
  line.forget();
  line.erase();
  EXPECT_EQ(out.str(), "");
  line.update(start + milliseconds(1100), 123456789);  // at once, not a quarter second later
  EXPECT_EQ(out.str(), "\rsearching N = 34: 1.2e8 moves, 0:01, 0 moves/s");
}

TEST(ProgressLine, ShowsWhereTheSearchStandsAsFarAsTheTerminalAllows) {
  const std::string base = "searching N = 44: 2.0e6 moves, 0:01, 2.0e6 moves/s";
  const std::vector<std::int32_t> position = {0, 2, 4, 1, 3, 8, 10, 12, 14, 5, 7, 18};
  struct Case {
    int width;
    std::vector<std::int32_t> position;
    std::string expected;
  };
  const Case cases[] = {
      {85, position, base + ", at 1 3 5 2 4 9 11 13 15 6 8 19"},  // all of it, just
      {84, position, base + ", at 1 3 5 2 4 9 11 13 15 6 ..."},
      {63, position, base + ", at 1 ..."},
      {62, position, base},  // not one column fits with the mark of more
      {80, {}, base},        // nothing added up yet
      {80, {49}, base + ", at 50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    std::ostringstream out;
    const Clock::time_point start{};
    ProgressLine line(out, c.width, 44, start);
    line.update(start + milliseconds(1000), 2000000, c.position);
    EXPECT_EQ(out.str(), "\r" + c.expected);
    EXPECT_LE(c.expected.size() + 3, static_cast<std::size_t>(c.width));
  }
}

TEST(ProgressLine, ShortCountsAndClockTimes) {
  EXPECT_EQ(short_count(0), "0");
  EXPECT_EQ(short_count(99999), "99999");
  EXPECT_EQ(short_count(100000), "1.0e5");
  EXPECT_EQ(short_count(1.2e11), "1.2e11");
  EXPECT_EQ(short_count(9.96e9), "1.0e10");
  EXPECT_EQ(clock_time(std::chrono::seconds(42)), "0:42");
  EXPECT_EQ(clock_time(std::chrono::seconds(3599)), "59:59");
  EXPECT_EQ(clock_time(std::chrono::seconds(3600 * 2 + 61)), "2:01:01");
}

}  // namespace
