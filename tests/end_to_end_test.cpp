// Runs the built program as a user does and compares its whole standard output and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "support/expected_text.h"
#include "support/loop_model.h"
#include "support/run_process.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string expected_output;
  int expected_status;
};

// Where two texts first differ, to show with a failure.
std::string first_difference(const std::string& actual, const std::string& expected) {
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "first difference at byte " + std::to_string(at) + "\nactual:   ..." +
         actual.substr(from, 80) + "\nexpected: ..." + expected.substr(from, 80);
}

const std::string kEnded = banner_and_prompt() + "\n";  // the input ran out at the prompt

const Case kCases[] = {
    // Keyboard mode.
    {"four then three",
     {},
     "4\n3\n",
     keyboard_pass(kColumns4, 30) + banner_and_prompt() + too_small("3"),
     1},
    {"too small", {}, "3\n", banner_and_prompt() + too_small("3"), 1},
    {"too big", {}, "51\n", banner_and_prompt() + too_big("51"), 1},
    {"negative", {}, "-7\n", banner_and_prompt() + too_small("-7"), 1},
    {"zero", {}, "0\n", banner_and_prompt() + too_small("0"), 1},
    {"leading blanks, sign and zeros", {}, "  +005\n", keyboard_pass(kColumns5, 15) + kEnded, 0},
    {"empty lines before the number", {}, "\n\n\n8\n", keyboard_pass(kColumns8, 981) + kEnded, 0},
    {"two numbers on one line",
     {},
     "4 5\n0\n",
     keyboard_pass(kColumns4, 30) + keyboard_pass(kColumns5, 15) + banner_and_prompt() +
         too_small("0"),
     1},
    {"number followed by letters",
     {},
     "8abc\n",
     keyboard_pass(kColumns8, 981) + banner_and_prompt() + too_small("0"),
     1},
    {"hexadecimal prefix", {}, "0x1F\n", banner_and_prompt() + too_small("0"), 1},
    {"comma ends the number",
     {},
     "5,000\n",
     keyboard_pass(kColumns5, 15) + banner_and_prompt() + too_small("0"),
     1},
    {"a word", {}, "eight\n", banner_and_prompt() + too_small("0"), 1},
    {"a lone sign", {}, "-\n", banner_and_prompt() + too_small("0"), 1},
    {"a sign at the end of input", {}, "+", banner_and_prompt() + too_small("0"), 1},
    {"above the 32-bit range", {}, "99999999999\n", banner_and_prompt() + too_big("2147483647"), 1},
    {"below the 32-bit range",
     {},
     "-99999999999\n",
     banner_and_prompt() + too_small("-2147483648"),
     1},
    {"empty input", {}, "", kEnded, 0},
    {"only white space", {}, " \n\t\n", kEnded, 0},
    {"input ends after a number", {}, "8\n", keyboard_pass(kColumns8, 981) + kEnded, 0},
    {"input ends right after the digits", {}, "4", keyboard_pass(kColumns4, 30) + kEnded, 0},
    // Argument mode: one pass or a closing message; standard input is never read.
    {"argument accepted", {"5"}, "3\n", argument_pass("5", kColumns5, 15), 0},
    {"argument with blanks, sign and zeros",
     {"  +0008"},
     "",
     argument_pass("8", kColumns8, 981),
     0},
    {"only the first argument counts", {"5", "7"}, "", argument_pass("5", kColumns5, 15), 0},
    {"argument too big", {"60"}, "4\n", banner_and_prompt() + "60\n" + too_big("60"), 1},
    {"argument 99", {"99"}, "", banner_and_prompt() + "99\n" + too_big("99"), 1},
    {"argument too small", {"3"}, "", banner_and_prompt() + "3\n" + too_small("3"), 1},
    {"argument abc", {"abc"}, "", banner_and_prompt() + "0\n" + too_small("0"), 1},
    {"empty argument", {""}, "8\n", banner_and_prompt() + "0\n" + too_small("0"), 1},
    {"argument eleven nines",
     {"99999999999"},
     "",
     banner_and_prompt() + "2147483647\n" + too_big("2147483647"),
     1},
    {"argument minus eleven nines",
     {"-99999999999"},
     "",
     banner_and_prompt() + "-2147483648\n" + too_small("-2147483648"),
     1},
    {"argument with trailing text", {"4x"}, "", argument_pass("4", kColumns4, 30), 0},
};

TEST(EndToEnd, WholeOutputAndStatus) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = run_program(c.args, c.input);
    const std::string expected = as_written(c.expected_output);
    EXPECT_EQ(result.out, expected) << first_difference(result.out, expected);
    EXPECT_EQ(result.exit_status, c.expected_status);
    EXPECT_EQ(result.err, "");
  }
}

// The search for 50 may run far longer than a test: what shows that 50 is accepted is the
// missing closing message, and, when the search does end in time, the start of its report.
// Everything before the search is written out before it starts.
TEST(EndToEnd, FiftyIsAcceptedAndItsSearchStarts) {
  RunOptions briefly;
  briefly.timeout_seconds = 2;
  const ProcessResult result = run_program({"50"}, "", briefly);
  const std::string before_search = as_written(banner_and_prompt() + "50\n" + explanation_lines());
  if (result.signal == SIGALRM) {
    EXPECT_EQ(result.out, before_search);
  } else {
    const std::string start = before_search + as_written("50-Queens problem solution: \n");
    EXPECT_EQ(result.out.substr(0, start.size()), start);
  }
}

TEST(EndToEnd, LostOutputEndsWithStatusTwoAndOneLineOnStandardError) {
  struct Lost {
    std::vector<std::string> args;
    std::string input;
  };
  for (const Lost& lost : {Lost{{"3"}, ""}, Lost{{"8"}, ""}, Lost{{}, "8\n"}, Lost{{}, "3\n"}}) {
    RunOptions full;
    full.stdout_path = "/dev/full";
    const ProcessResult result = run_program(lost.args, lost.input, full);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, as_written("queens: could not write to standard output\n"));
  }
}

// Standard streams that fail, or that have nothing to give yet. Endless input of 45, whose
// search would take hours, shows that lost output stops the program before it searches or
// reads on; the time-out only keeps a broken build from hanging the test.
struct StreamCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  RunOptions options;
  std::string expected_output;
  std::string expected_error;
  int expected_status;
};

const std::string kReadFailureStart = "queens: could not read standard input: ";

std::string read_failure(int error) { return kReadFailureStart + std::strerror(error) + "\n"; }

// After a failed read the reason is the C library's own words: glibc's, as here, or for a
// Windows build the Windows runtime's, of which only one line with some reason is asked.
void expect_error_line(const std::string& actual, const std::string& expected) {
  const std::string line_end = as_written("\n");
  if (line_end == "\n" || !expected.starts_with(kReadFailureStart)) {
    EXPECT_EQ(actual, as_written(expected));
    return;
  }
  EXPECT_TRUE(actual.starts_with(kReadFailureStart) && actual.ends_with(line_end) &&
              actual.size() > kReadFailureStart.size() + line_end.size() &&
              actual.find('\n') == actual.size() - 1)
      << actual;
}

const std::string kLost = "queens: could not write to standard output\n";

const StreamCase kStreamCases[] = {
    {"closed standard output, endless 45",
     {},
     "45\n",
     {.feed = Feed::endless_pipe, .closed = {1}},
     "",
     kLost,
     2},
    {"full standard output, endless 45",
     {},
     "45\n",
     {.stdout_path = "/dev/full", .feed = Feed::endless_pipe},
     "",
     kLost,
     2},
    {"full standard output, 34 twice", {}, "34\n34\n", {.stdout_path = "/dev/full"}, "", kLost, 2},
    {"full standard output, argument 45", {"45"}, "", {.stdout_path = "/dev/full"}, "", kLost, 2},
    {"closed standard output, argument 45", {"45"}, "", {.closed = {1}}, "", kLost, 2},
    {"a folder as standard input",
     {},
     "",
     {.stdin_path = "/"},
     banner_and_prompt() + "\n",
     read_failure(EISDIR),
     2},
    {"standard input closed",
     {},
     "",
     {.closed = {0}},
     banner_and_prompt() + "\n",
     read_failure(EBADF),
     2},
    {"a non-blocking pipe whose number comes after a second",
     {},
     "8\n",
     {.feed = Feed::late_nonblocking_pipe},
     keyboard_pass(kColumns8, 981) + kEnded,
     "",
     0},
};

TEST(EndToEnd, FailedAndWaitingStreams) {
  for (const StreamCase& c : kStreamCases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = run_program(c.args, c.input, c.options);
    const std::string expected = as_written(c.expected_output);
    EXPECT_EQ(result.out, expected) << first_difference(result.out, expected);
    expect_error_line(result.err, c.expected_error);
    EXPECT_EQ(result.exit_status, c.expected_status);
  }
}

// A non-blocking standard output that its reader leaves full for a second, with more than a
// pipe holds to write: the program waits for room, and nothing is lost.
TEST(EndToEnd, ANonBlockingFullStandardOutputIsWaitedFor) {
  std::string input;
  for (int i = 0; i < 20; ++i) input += "20\n";
  const ExpectedRun expected = expected_run({}, input);
  ASSERT_GT(expected.output.size(), 65536U);
  const ProcessResult result = run_program({}, input, {.late_nonblocking_stdout = true});
  const std::string expected_output = as_written(expected.output);
  EXPECT_EQ(result.out, expected_output) << first_difference(result.out, expected_output);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, expected.status);
}

// The cap on vector instructions chooses a kernel, and no kernel changes the answer; a value the
// program does not know is said once on standard error, escaped on one line, and the run goes on.
TEST(EndToEnd, TheVectorCapChangesNothingOnStandardOutput) {
  struct Setting {
    const char* value;
    const char* shown;  // in the warning; none for a known value
  };
  for (const Setting setting :
       {Setting{"none", nullptr}, Setting{"NONE", nullptr}, Setting{"", nullptr},
        Setting{"bogus", "bogus"},
        Setting{"\x1b[2J\x1b[31mbogus\nnone", "\\x1b[2J\\x1b[31mbogus\\x0anone"}}) {
    SCOPED_TRACE(setting.value);
    RunOptions capped;
    capped.environment = {std::string("QUEENS_MAX_ISA=") + setting.value};
    const ProcessResult result = run_program({"24"}, "", capped);
    EXPECT_EQ(result.exit_status, 0);
    const std::string heading = as_written("The number of moves is 10289900\n");
    EXPECT_NE(result.out.find(heading), std::string::npos);
    if (setting.shown == nullptr) {
      EXPECT_EQ(result.err, "");
    } else {
      const std::string start =
          std::string("queens: ignoring QUEENS_MAX_ISA=") + setting.shown + " (expected ";
      EXPECT_EQ(result.err.rfind(start, 0), 0U) << result.err;
      const std::string end = as_written(")\n");
      EXPECT_TRUE(result.err.ends_with(end)) << result.err;
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
      EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
    }
  }
}

}  // namespace
