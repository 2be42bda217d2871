// The command line: what it accepts, and the one line each mistake gets.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts the program's name in front, where argv has it, so the cases list only what a user types.
// The vector is a copy, so the caller's list stays as it was, but the strings are merely pointed
// to and must outlive the call. No null pointer follows the last argument, so the parser has to go
// by the count.
CommandLine parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "queens-cluster");
  return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

// Far beyond the largest double, about 1.8e308, and beyond every built-in integer type, so a plain
// conversion would overflow.
const std::string kNines(400, '9');
// 0.000...1 with 400 digits after the point: positive, but as a double it is 0.
const std::string kTiny = "0." + std::string(399, '0') + "1";
// Padding for numbers whose value is small but whose text is very long, to show that length alone
// is no reason to refuse them.
const std::string kZeros = std::string(400, '0');

// Each case gives the arguments and the options they must produce. An option that is not given is
// expected at its default: 20, 60 and 120 seconds, and no checkpoint file.
TEST(CommandLine, AcceptsNWithOptionsInAnyOrder) {
  struct Case {
    std::vector<const char*> arguments;
    std::int32_t n;
    // Null when no checkpoint file is expected.
    const char* checkpoint;
    double checkpoint_every, progress_every, silence_limit;
  };
  // Named variables, because the cases hold only c_str() pointers: a string built inside the list
  // could be gone before the loop reached its case.
  const std::string many_zeros_n = kZeros + "36";
  const std::string many_zeros_seconds = kZeros + "1.5" + kZeros;
  for (const Case& c : {
           // The cases +4 and 050 are also the two ends of the accepted range. The latter shows
           // that a leading zero does not mean octal, which would make it 40.
           Case{{"36"}, 36, {}, 20, 60, 120},
           Case{{"+4"}, 4, {}, 20, 60, 120},
           Case{{"050"}, 50, {}, 20, 60, 120},
           // Leading zeros, as many as given, with or without the sign.
           Case{{"0000000008"}, 8, {}, 20, 60, 120},
           Case{{"+000000008"}, 8, {}, 20, 60, 120},
           Case{{many_zeros_n.c_str()}, 36, {}, 20, 60, 120},
           // White space around N, as queens takes it.
           Case{{" 8"}, 8, {}, 20, 60, 120},
           Case{{"8 "}, 8, {}, 20, 60, 120},
           Case{{" \t\n\v\f\r+08\r\n"}, 8, {}, 20, 60, 120},
           Case{{"--checkpoint", "run/q.txt", "44"}, 44, "run/q.txt", 20, 60, 120},
           Case{{"8", "--checkpoint-every", "0.2", "--progress-every", "5"}, 8, {}, 0.2, 5, 120},
           Case{{"8", "--progress-every", "7.", "--checkpoint-every", ".5"}, 8, {}, 0.5, 7, 120},
           Case{{"--silence-limit", "30", "44"}, 44, {}, 20, 60, 30},
           // Each least, exactly, however it is written.
           Case{{"8", "--checkpoint-every", "0.01"}, 8, {}, 0.01, 60, 120},
           Case{{"8", "--progress-every", ".010"}, 8, {}, 20, 0.01, 120},
           Case{{"8", "--silence-limit", "1"}, 8, {}, 20, 60, 1},
           Case{{"8", "--silence-limit", "001.000"}, 8, {}, 20, 60, 1},
           Case{{"8", "--progress-every", "0.0100000000000000000001"}, 8, {}, 20, 0.01, 120},
           Case{{"8", "--silence-limit", many_zeros_seconds.c_str()}, 8, {}, 20, 60, 1.5},
           // Beyond any job's length: as good as never, and no clock overflows.
           Case{{"44", "--progress-every", kNines.c_str()}, 44, {}, 20, 1e9, 120},
           Case{{"44", "--silence-limit", "1000000000.5"}, 44, {}, 20, 60, 1e9},
       }) {
    const CommandLine parsed = parse(c.arguments);
    // This has to stop the test, since std::get throws when the variant holds something else.
    // Printing the first argument is fine here because no case in this list is empty.
    ASSERT_TRUE(std::holds_alternative<ClusterOptions>(parsed)) << c.arguments[0];
    const ClusterOptions& got = std::get<ClusterOptions>(parsed);
    EXPECT_EQ(got.n, c.n);
    // Both sides turn an absent file into the same word, so a null pointer never reaches the
    // comparison.
    EXPECT_EQ(got.checkpoint.value_or("none"), c.checkpoint ? c.checkpoint : "none");
    // The seconds are compared exactly, not nearly: 0.2 must become the same double as the
    // literal, and 0.0100000000000000000001 must round to 0.01. Values above 1e9, such as
    // 1000000000.5, must come back as exactly 1e9.
    EXPECT_EQ(got.checkpoint_every, c.checkpoint_every);
    EXPECT_EQ(got.progress_every, c.progress_every);
    EXPECT_EQ(got.silence_limit, c.silence_limit);
  }
}

TEST(CommandLine, ThreadsAreAWholeNumberFromOneUp) {
  struct Case {
    const char* value;
    std::int32_t threads;
  };
  // A count that is too large is lowered to kMostThreads, not refused, even when its 400 digits
  // fit no integer type.
  for (const Case& c : {Case{"1", 1}, Case{"007", 7}, Case{"4096", 4096},
                        // Beyond any machine's processors: as many as a rank starts.
                        Case{"4097", kMostThreads}, Case{kNines.c_str(), kMostThreads}}) {
    const CommandLine parsed = parse({"8", "--threads", c.value});
    ASSERT_TRUE(std::holds_alternative<ClusterOptions>(parsed)) << c.value;
    EXPECT_EQ(std::get<ClusterOptions>(parsed).threads, c.threads) << c.value;
  }
  // Without the option the field stays empty instead of holding a default number, so a reader of
  // the options can tell that nobody chose a count.
  EXPECT_FALSE(std::get<ClusterOptions>(parse({"8"})).threads);
}

TEST(CommandLine, HelpWinsWherever) {
  EXPECT_TRUE(std::holds_alternative<HelpWanted>(parse({"--help"})));
  // Both the 3 and the unknown option are mistakes on their own and come before --help, so the
  // parser may not settle on the first mistake while arguments remain.
  EXPECT_TRUE(std::holds_alternative<HelpWanted>(parse({"3", "--bogus", "--help"})));
}

// Each case gives only the middle of the line; the program's name in front and the pointer to
// --help behind are added at the comparison, which therefore covers the whole text.
TEST(CommandLine, EachMistakeIsNamed) {
  struct Case {
    std::vector<const char*> arguments;
    std::string reason;
  };
  // Arguments are quoted back as typed, with bytes outside plain printable text shown as \x and
  // two hex digits. The no-break space case splits its literal because an 8 right after \xa0 would
  // be read as part of the escape. The least values have to be judged on the digits:
  // 0.0099999999999999999999 rounds to the double 0.01, and .999999999999999999999 to 1, so
  // comparing doubles would let both through. Unlike N, --threads takes neither a plus sign nor
  // spaces.
  for (const Case& c : {
           // With no arguments the parser sees the program's name alone. In the case after it, f
           // is used up as the value of --checkpoint and so is not tried as N.
           Case{{}, "N is missing"},
           Case{{"--checkpoint", "f"}, "N is missing"},
           Case{{"abc"}, "N must be a whole number from 4 to 50, not \"abc\""},
           Case{{"3"}, "N must be a whole number from 4 to 50, not \"3\""},
           Case{{"51"}, "N must be a whole number from 4 to 50, not \"51\""},
           // A sign queens would take, but a board it would not: said as a wrong N.
           Case{{"-5"}, "N must be a whole number from 4 to 50, not \"-5\""},
           Case{{"-8"}, "N must be a whole number from 4 to 50, not \"-8\""},
           Case{{"-08 "}, "N must be a whole number from 4 to 50, not \"-08 \""},
           Case{{"-x"}, "unknown option \"-x\""},
           Case{{"--8"}, "unknown option \"--8\""},
           Case{{"-"}, "N must be a whole number from 4 to 50, not \"-\""},
           // White space is taken around the number only.
           Case{{"+ 8"}, "N must be a whole number from 4 to 50, not \"+ 8\""},
           Case{{"8 8"}, "N must be a whole number from 4 to 50, not \"8 8\""},
           Case{{" "}, "N must be a whole number from 4 to 50, not \" \""},
           Case{{"8\x01"}, "N must be a whole number from 4 to 50, not \"8\\x01\""},
           Case{{"\xc2\xa0"
                 "8"},
                "N must be a whole number from 4 to 50, not \"\\xc2\\xa08\""},
           Case{{"8x"}, "N must be a whole number from 4 to 50, not \"8x\""},
           Case{{""}, "N must be a whole number from 4 to 50, not \"\""},
           Case{{"99999999999999999999"},
                "N must be a whole number from 4 to 50, not \"99999999999999999999\""},
           Case{{"8", "9"}, "one N only, not also \"9\""},
           Case{{"8", "--fast"}, "unknown option \"--fast\""},
           Case{{"8", "--checkpoint"}, "--checkpoint needs a value"},
           Case{{"8", "--checkpoint", ""}, "--checkpoint needs a file name"},
           Case{{"+"}, "N must be a whole number from 4 to 50, not \"+\""},
           Case{{"++8"}, "N must be a whole number from 4 to 50, not \"++8\""},
           Case{{"0"}, "N must be a whole number from 4 to 50, not \"0\""},
           Case{{"0000000003"}, "N must be a whole number from 4 to 50, not \"0000000003\""},
           Case{{"+0000000051"}, "N must be a whole number from 4 to 50, not \"+0000000051\""},
           Case{{"0000000100"}, "N must be a whole number from 4 to 50, not \"0000000100\""},
           Case{{"8", "--silence-limit"}, "--silence-limit needs a value"},
           Case{{"8", "--threads"}, "--threads needs a value"},
           Case{{"8", "--threads", "0"}, "--threads takes a whole number from 1 up, not \"0\""},
           Case{{"8", "--threads", "000"}, "--threads takes a whole number from 1 up, not \"000\""},
           Case{{"8", "--threads", "-1"}, "--threads takes a whole number from 1 up, not \"-1\""},
           Case{{"8", "--threads", "+2"}, "--threads takes a whole number from 1 up, not \"+2\""},
           Case{{"8", "--threads", " 2"}, "--threads takes a whole number from 1 up, not \" 2\""},
           Case{{"8", "--threads", "2.5"}, "--threads takes a whole number from 1 up, not \"2.5\""},
           Case{{"8", "--threads", ""}, "--threads takes a whole number from 1 up, not \"\""},
           Case{{"8", "--threads", "many"},
                "--threads takes a whole number from 1 up, not \"many\""},
           // Below each least: too small, whatever a double would make of it.
           Case{{"8", "--checkpoint-every", "0"},
                "--checkpoint-every must be at least 0.01 seconds; \"0\" is too small"},
           Case{{"8", "--checkpoint-every", kTiny.c_str()},
                "--checkpoint-every must be at least 0.01 seconds; \"" + kTiny + "\" is too small"},
           Case{{"8", "--progress-every", "0.0099999999999999999999"},
                "--progress-every must be at least 0.01 seconds; \"0.0099999999999999999999\" is "
                "too small"},
           Case{{"8", "--progress-every", "000.00"},
                "--progress-every must be at least 0.01 seconds; \"000.00\" is too small"},
           Case{{"8", "--silence-limit", "0.99"},
                "--silence-limit must be at least 1 second; \"0.99\" is too small"},
           Case{{"8", "--silence-limit", ".999999999999999999999"},
                "--silence-limit must be at least 1 second; \".999999999999999999999\" is too "
                "small"},
           // Not decimal digits at all.
           Case{{"8", "--progress-every", "-1"},
                "--progress-every takes seconds as plain decimal digits, such as 60 or 0.5, not "
                "\"-1\""},
           Case{{"8", "--progress-every", "1e3"},
                "--progress-every takes seconds as plain decimal digits, such as 60 or 0.5, not "
                "\"1e3\""},
           Case{{"8", "--progress-every", "."},
                "--progress-every takes seconds as plain decimal digits, such as 60 or 0.5, not "
                "\".\""},
           Case{{"8", "--checkpoint-every", "1.2.3"},
                "--checkpoint-every takes seconds as plain decimal digits, such as 60 or 0.5, not "
                "\"1.2.3\""},
           Case{{"8", "--silence-limit", ""},
                "--silence-limit takes seconds as plain decimal digits, such as 60 or 0.5, not "
                "\"\""},
           Case{{"8", "--progress-every", "nan"},
                "--progress-every takes seconds as plain decimal digits, such as 60 or 0.5, not "
                "\"nan\""},
           Case{{"\x1b[2J"}, "N must be a whole number from 4 to 50, not \"\\x1b[2J\""},
       }) {
    const CommandLine parsed = parse(c.arguments);
    // The expected reason labels a failure here, not the first argument, because the first case
    // has no arguments to print.
    ASSERT_TRUE(std::holds_alternative<Problem>(parsed)) << c.reason;
    // The line is compared without a line end, so line() must return the bare text.
    EXPECT_EQ(std::get<Problem>(parsed).line(),
              "queens-cluster: " + c.reason + " (see queens-cluster --help)");
  }
}

}  // namespace
