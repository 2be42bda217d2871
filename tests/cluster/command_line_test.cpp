// The command line: what it accepts, and the one line each mistake gets.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds argument lists to parse_command_line as main would and checks which of three results comes
// back: the options, a wish for help, or a usage error with its reason. The list is taken by
// value, so putting the program's name in front leaves the test's own case unchanged.
CommandLine parse(std::vector<const char*> arguments) {
  // No null pointer follows the last argument, unlike in main's array, so the parser has to go by
  // the count.
  arguments.insert(arguments.begin(), "queens-cluster");
  return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

// Far above the largest double, about 1.8e308. It lives at file scope because the case that uses
// it keeps only a pointer to its characters.
const std::string kNines(400, '9');

TEST(CommandLine, AcceptsNWithOptionsInAnyOrder) {
  // A null checkpoint means none is expected; 600 and 60 are the intervals expected when their
  // options are not given.
  struct Case {
    std::vector<const char*> arguments;
    std::int32_t n;
    const char* checkpoint;
    double checkpoint_every, progress_every;
  };
  // 4 and 50 are the ends of the accepted range. "050" must be read as decimal, since as octal it
  // would be 40, and a number of seconds may lack digits on one side of its point.
  for (const Case& c : {
           Case{{"36"}, 36, nullptr, 600, 60},
           Case{{"+4"}, 4, nullptr, 600, 60},
           Case{{"050"}, 50, nullptr, 600, 60},
           Case{{"--checkpoint", "run/q.txt", "44"}, 44, "run/q.txt", 600, 60},
           Case{{"44", "--checkpoint-every", "0.2", "--progress-every", "5"}, 44, nullptr, 0.2, 5},
           Case{{"44", "--progress-every", "7.", "--checkpoint-every", ".5"}, 44, nullptr, 0.5, 7},
           // Beyond any job's length: as good as never, and no clock overflows.
           Case{{"44", "--progress-every", kNines.c_str()}, 44, nullptr, 600, 1e9},
       }) {
    const CommandLine parsed = parse(c.arguments);
    ASSERT_TRUE(std::holds_alternative<ClusterOptions>(parsed)) << c.arguments[0];
    const ClusterOptions& got = std::get<ClusterOptions>(parsed);
    EXPECT_EQ(got.n, c.n);
    EXPECT_EQ(got.checkpoint.value_or("none"), c.checkpoint ? c.checkpoint : "none");
    // Compared exactly, so "0.2" must become the same double as the literal 0.2.
    EXPECT_EQ(got.checkpoint_every, c.checkpoint_every);
    EXPECT_EQ(got.progress_every, c.progress_every);
  }
}

TEST(CommandLine, HelpWinsWherever) {
  EXPECT_TRUE(std::holds_alternative<HelpWanted>(parse({"--help"})));
  // Both the N out of range and the unknown option come before --help, so the parser must not stop
  // at the first mistake.
  EXPECT_TRUE(std::holds_alternative<HelpWanted>(parse({"3", "--bogus", "--help"})));
}

TEST(CommandLine, EachMistakeIsNamed) {
  struct Case {
    std::vector<const char*> arguments;
    const char* reason;
  };
  // A leading minus makes "-5" an option rather than a number, and the "f" after --checkpoint is
  // its value, not an N. The twenty nines do not fit in 64 bits, so the message has to quote the
  // argument as typed. "1e3" and "nan" are refused although strtod would take them, and the escape
  // byte is shown as \x1B so that it cannot act on a terminal.
  for (const Case& c : {
           Case{{}, "N is missing"},
           Case{{"--checkpoint", "f"}, "N is missing"},
           Case{{"abc"}, "N must be a whole number from 4 to 50, not \"abc\""},
           Case{{"3"}, "N must be a whole number from 4 to 50, not \"3\""},
           Case{{"51"}, "N must be a whole number from 4 to 50, not \"51\""},
           Case{{"-5"}, "unknown option \"-5\""},
           Case{{" 8"}, "N must be a whole number from 4 to 50, not \" 8\""},
           Case{{"8x"}, "N must be a whole number from 4 to 50, not \"8x\""},
           Case{{""}, "N must be a whole number from 4 to 50, not \"\""},
           Case{{"99999999999999999999"},
                "N must be a whole number from 4 to 50, not \"99999999999999999999\""},
           Case{{"8", "9"}, "one N only, not also \"9\""},
           Case{{"8", "--fast"}, "unknown option \"--fast\""},
           Case{{"8", "--checkpoint"}, "--checkpoint needs a value"},
           Case{{"8", "--checkpoint", ""}, "--checkpoint needs a file name"},
           Case{{"8", "--checkpoint-every", "0"},
                "--checkpoint-every takes a positive number of seconds, not \"0\""},
           Case{{"8", "--progress-every", "-1"},
                "--progress-every takes a positive number of seconds, not \"-1\""},
           Case{{"8", "--progress-every", "1e3"},
                "--progress-every takes a positive number of seconds, not \"1e3\""},
           Case{{"8", "--progress-every", "."},
                "--progress-every takes a positive number of seconds, not \".\""},
           Case{{"8", "--progress-every", "nan"},
                "--progress-every takes a positive number of seconds, not \"nan\""},
           Case{{"\x1b[2J"}, "N must be a whole number from 4 to 50, not \"\\x1B[2J\""},
       }) {
    const CommandLine parsed = parse(c.arguments);
    // Labelled by the reason, because the first case has no argument to show.
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.reason;
    EXPECT_EQ(std::get<UsageError>(parsed).reason, c.reason);
  }
}

}  // namespace
