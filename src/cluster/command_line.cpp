/*
 * Turns the arguments into options, a wish for help or a usage error, and leaves printing and exit
 * codes to the caller. One pass looks for --help, a second sorts arguments into options with
 * values and a single N, and N is checked last. The result depends on the arguments alone, which
 * lets ranks given the same ones decide alike.
 */
#include "command_line.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>

#include "printable.h"

namespace {

// The boards queens takes.
constexpr std::int32_t kSmallestBoard = 4;
// The usage text repeats both limits.
constexpr std::int32_t kLargestBoard = 50;
constexpr double kLongestInterval = 1e9;  // seconds, some 30 years

std::optional<std::int32_t> board_size(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Nine digits at most keep the value within 999999999, which fits 32 bits, so the sum below
  // cannot overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Digits, with at most one point among or after them: 600, 0.2, 5., .5.
std::optional<double> seconds(std::string_view text) {
  bool digits = false;
  bool point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  // The loop has let through only digits and a point, so forms strtod would also take, such as
  // "1e5", "inf" or "0x10", are already refused. The copy gives it the terminating null that a
  // string_view lacks.
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  // Refuses zero in any spelling, such as "0" or "0.0".
  if (!(value > 0)) return std::nullopt;
  // Longer than any job runs: a clock never needs more, and its arithmetic never overflows.
  return std::min(value, kLongestInterval);
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
  // A pass of its own, so help wins over any error and wherever it stands, even in the place of an
  // option's value.
  for (const std::string_view argument : arguments) {
    if (argument == "--help") return HelpWanted{};
  }
  ClusterOptions options;
  std::optional<std::string_view> n_text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const bool takes_value = argument == "--checkpoint" || argument == "--checkpoint-every" ||
                             argument == "--progress-every";
    if (takes_value) {
      if (i + 1 == arguments.size()) return UsageError{std::string(argument) + " needs a value"};
      // Taken whatever it looks like, so a file name may start with a dash. An option given twice
      // keeps its last value.
      const std::string_view value = arguments[++i];
      if (argument == "--checkpoint") {
        if (value.empty()) return UsageError{"--checkpoint needs a file name"};
        options.checkpoint = std::string(value);
        continue;
      }
      const std::optional<double> parsed = seconds(value);
      if (!parsed) {
        return UsageError{std::string(argument) + " takes a positive number of seconds, not \"" +
                          printable(value) + "\""};
      }
      (argument == "--checkpoint-every" ? options.checkpoint_every : options.progress_every) =
          *parsed;
    } else if (argument.starts_with("-") && argument != "-") {
      // A negative N such as "-5" ends here as an unknown option, not as a number out of range.
      return UsageError{"unknown option \"" + printable(argument) + "\""};
    } else if (n_text) {
      return UsageError{"one N only, not also \"" + printable(argument) + "\""};
    } else {
      n_text = argument;
    }
  }
  if (!n_text) return UsageError{"N is missing"};
  const std::optional<std::int32_t> n = board_size(*n_text);
  if (!n || *n < kSmallestBoard || *n > kLargestBoard) {
    return UsageError{"N must be a whole number from " + std::to_string(kSmallestBoard) + " to " +
                      std::to_string(kLargestBoard) + ", not \"" + printable(*n_text) + "\""};
  }
  options.n = *n;
  return options;
}
