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
  EXPECT_EQ(out.str(), "\rsearching N = 36: 2.0e6 moves, 0:01, 2.0e6 moves/s\r");

  out.str("");
  line.update(start + milliseconds(1249), 3000000);  // too soon
  EXPECT_EQ(out.str(), "");

  // 1e6 more moves in the quarter second since the line was shown: 4e6 moves a second.
  line.update(start + milliseconds(1250), 3000000);
  EXPECT_EQ(out.str(), "\rsearching N = 36: 3.0e6 moves, 0:01, 4.0e6 moves/s\r");
}

TEST(ProgressLine, AShorterLineCoversTheLongerOneBeforeIt) {
  std::ostringstream out;
  const Clock::time_point start{};
  ProgressLine line(out, 80, 40, start);
  line.update(start + milliseconds(1000), 123456789);
  out.str("");
  line.update(start + milliseconds(2000), 123456789);  // the rate drops to 0
  EXPECT_EQ(out.str(), "\rsearching N = 40: 1.2e8 moves, 0:02, 0 moves/s    \r");
}

TEST(ProgressLine, ErasesItselfAndOnlyWhenShown) {
  std::ostringstream out;
  const Clock::time_point start{};
  ProgressLine line(out, 80, 34, start);
  line.erase();
  EXPECT_EQ(out.str(), "");
  line.update(start + milliseconds(1500), 5000);
  const std::size_t length = out.str().size() - 2;
  out.str("");
  line.erase();
  EXPECT_EQ(out.str(), "\r" + std::string(length, ' ') + "\r");
  out.str("");
  line.erase();
  EXPECT_EQ(out.str(), "");
}

// So that it never wraps, whatever the width.
TEST(ProgressLine, LeavesTheLastColumnFree) {
  const std::string full = "searching N = 50: 2.9e18 moves, 2:00:00, 4.0e14 moves/s";
  struct Case {
    int width;
    std::size_t shown;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{10, 9}, Case{30, 29}, Case{55, 54},
                       Case{56, 55}, Case{80, 55}}) {
    std::ostringstream out;
    const Clock::time_point start{};
    ProgressLine line(out, c.width, 50, start);
    line.update(start + std::chrono::hours(2), 2880000000000000000);
    EXPECT_EQ(out.str(), "\r" + full.substr(0, c.shown) + "\r") << "width " << c.width;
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
  EXPECT_EQ(out.str(), "\rsearching N = 36: 1\r");
  out.str("");
  line.erase();
  EXPECT_EQ(out.str(), "\r" + std::string(19, ' ') + "\r");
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
  EXPECT_EQ(out.str(), "\rsearching N = 34: 1.2e8 moves, 0:01, 0 moves/s\r");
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
      {83, position, base + ", at 1 3 5 2 4 9 11 13 15 6 8 19"},  // all of it, just
      {82, position, base + ", at 1 3 5 2 4 9 11 13 15 6 ..."},
      {61, position, base + ", at 1 ..."},
      {60, position, base},  // not one column fits with the mark of more
      {80, {}, base},        // nothing added up yet
      {80, {49}, base + ", at 50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    std::ostringstream out;
    const Clock::time_point start{};
    ProgressLine line(out, c.width, 44, start);
    line.update(start + milliseconds(1000), 2000000, c.position);
    EXPECT_EQ(out.str(), "\r" + c.expected + "\r");
    EXPECT_LT(c.expected.size(), static_cast<std::size_t>(c.width));
  }
}

// On a terminal that takes ANSI escapes, what a line leaves is cleared from its start to the end
// of the screen: a longer line before it, and the rows a narrowed terminal has wrapped it onto.
TEST(ProgressLine, ClearsToTheEndOfTheScreenWhereTheTerminalTakesEscapes) {
  std::ostringstream out;
  const Clock::time_point start{};
  ProgressLine line(out, 80, 40, start, std::chrono::seconds(1),
                    ProgressLine::Clearing::to_end_of_screen);
  line.update(start + milliseconds(1000), 123456789);
  EXPECT_EQ(out.str(), "\rsearching N = 40: 1.2e8 moves, 0:01, 1.2e8 moves/s\x1b[J\r");
  out.str("");
  line.fit(20);
  line.update(start + milliseconds(2000), 123456789);
  EXPECT_EQ(out.str(), "\rsearching N = 40: 1\x1b[J\r");
  out.str("");
  line.erase();
  EXPECT_EQ(out.str(), "\r\x1b[J");
  out.str("");
  line.erase();
  EXPECT_EQ(out.str(), "");
}

// A terminal that takes the first `taken` characters, then none until it is opened again; each
// sync says whether everything since the sync before went through.
class FlakyTerminal : public std::streambuf {
 public:
  void take(std::size_t taken) {
    left_ = taken;
    failed_ = false;
  }
  void open() { take(std::string::npos); }
  const std::string& text() const { return text_; }

 protected:
  int_type overflow(int_type c) override {
    if (left_ == 0) {
      failed_ = true;
      return traits_type::eof();
    }
    if (left_ != std::string::npos) --left_;
    text_ += traits_type::to_char_type(c);
    return c;
  }
  int sync() override {
    const bool whole = !failed_;
    failed_ = false;
    return whole ? 0 : -1;
  }

 private:
  std::string text_;
  std::size_t left_ = std::string::npos;
  bool failed_ = false;
};

// A write that a paused or full terminal takes in part, or not at all, leaves the line uncertain:
// it still counts as shown, the next draw covers all that may stand on its row, and the erasing
// is written whole, from the start of the row, once the terminal takes it.
TEST(ProgressLine, AWriteTheTerminalDoesNotTakeWholeLeavesTheLineUncertain) {
  const std::string shorter = "searching N = 40: 1.2e8 moves, 0:01, 0 moves/s";  // 4 fewer
  struct Case {
    const char* name;
    ProgressLine::Clearing clearing;
    std::size_t taken;
    std::string redrawn;
    std::string erased;
  };
  const std::string covered = "\r" + shorter + "    \r";
  const std::string blanked = "\r" + std::string(shorter.size(), ' ') + "\r";
  const std::string cleared = "\r" + shorter + "\x1b[J\r";
  const Case cases[] = {
      {"blanks, nothing taken", ProgressLine::Clearing::blanks, 0, covered, blanked},
      {"blanks, the return taken", ProgressLine::Clearing::blanks, 1, covered, blanked},
      {"blanks, taken in part", ProgressLine::Clearing::blanks, 20, covered, blanked},
      {"escapes, nothing taken", ProgressLine::Clearing::to_end_of_screen, 0, cleared, "\r\x1b[J"},
      {"escapes, the return taken", ProgressLine::Clearing::to_end_of_screen, 1, cleared,
       "\r\x1b[J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlakyTerminal terminal;
    std::ostream out(&terminal);
    const Clock::time_point start{};
    ProgressLine line(out, 80, 40, start, std::chrono::seconds(1), c.clearing);
    terminal.take(c.taken);
    line.update(start + milliseconds(1000), 123456789);  // 1.2e8 moves/s
    EXPECT_TRUE(line.shown());
    EXPECT_TRUE(out.good());
    terminal.open();
    std::size_t before = terminal.text().size();
    line.update(start + milliseconds(1250), 123456789);  // 0 moves/s
    EXPECT_EQ(terminal.text().substr(before), c.redrawn);

    terminal.take(c.taken);
    line.erase();
    EXPECT_TRUE(line.shown());
    terminal.open();
    before = terminal.text().size();
    line.erase();
    EXPECT_EQ(terminal.text().substr(before), c.erased);
    EXPECT_FALSE(line.shown());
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
