#include "command_line.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "board_limits.h"
#include "cluster_texts.h"
#include "number_rule.h"
#include "printable.h"

namespace {

constexpr double kLongestInterval = 1e9;  // seconds, some 30 years

// The options that take seconds, and the least each takes: rank 0 looks at its clock every
// 5 ms, and a silence shorter than a second would take a busy machine's pause for a lost rank.
struct SecondsOption {
  std::string_view name;
  double ClusterOptions::*field;
  std::int64_t least_hundredths;
  const char* least;  // as the messages say it
};
constexpr SecondsOption kSecondsOptions[] = {
    {"--checkpoint-every", &ClusterOptions::checkpoint_every, 1, "0.01 seconds"},
    {"--progress-every", &ClusterOptions::progress_every, 1, "0.01 seconds"},
    {"--silence-limit", &ClusterOptions::silence_limit, 100, "1 second"},
};

Problem usage(const std::string& reason) { return Problem(usage_mistake(reason)); }

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_decimal_digit(c); });
}

// The value of decimal digits, leading zeros and all, or nothing when it passes most.
std::optional<std::int32_t> digits_value(std::string_view text, std::int32_t most) {
  if (text.empty() || !all_digits(text)) return std::nullopt;
  text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
  if (text.size() > 9) return std::nullopt;  // past every most here
  std::int32_t value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  if (value > most) return std::nullopt;
  return value;
}

// K threads: digits, from 1 up, more than kMostThreads taken as kMostThreads.
std::optional<std::int32_t> thread_count(std::string_view text) {
  if (text.empty() || !all_digits(text)) return std::nullopt;
  const std::optional<std::int32_t> value = digits_value(text, kMostThreads);
  if (!value) return kMostThreads;
  if (*value < 1) return std::nullopt;
  return value;
}

// Decimal digits, leading zeros and all, up to most; nothing for anything else.
std::optional<std::uint64_t> decimal_value(std::string_view text, std::uint64_t most) {
  if (text.empty() || !all_digits(text)) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (most - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The estimate's options, each a whole number within its range, and where each goes.
struct NumberOption {
  std::string_view name;
  std::uint64_t least;
  std::uint64_t most;
  const char* range;  // as the messages say it
};
constexpr NumberOption kNumberOptions[] = {
    {"--probes", 1, std::numeric_limits<std::int64_t>::max(), "from 1 to 2^63 - 1"},
    {"--seed", 0, std::numeric_limits<std::uint64_t>::max(), "from 0 to 2^64 - 1"},
    {"--ranks", 1, kMostRanks, "from 1 to 10000000"},
};

std::optional<std::string> set_number(ClusterOptions& options, const NumberOption& option,
                                      std::string_view text) {
  const std::optional<std::uint64_t> value = decimal_value(text, option.most);
  if (!value || *value < option.least) {
    return bad_number(std::string(option.name), option.range, printable(text));
  }
  if (option.name == "--probes") options.probes = static_cast<std::int64_t>(*value);
  if (option.name == "--seed") options.seed = *value;
  if (option.name == "--ranks") options.ranks = static_cast<std::int32_t>(*value);
  return std::nullopt;
}

// The first option given that goes with --estimate only, when --estimate is not given.
std::optional<std::string> estimate_only(const ClusterOptions& options) {
  if (options.estimate) return std::nullopt;
  if (options.first_solution && !options.checkpoint) return "--first-solution";
  if (options.probes) return "--probes";
  if (options.seed) return "--seed";
  if (options.ranks) return "--ranks";
  return std::nullopt;
}

// "-8" is a board the user got wrong, not an option.
bool is_option(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-' && !is_decimal_digit(argument[1]);
}

// Digits, with at most one point among or after them: 600, 0.2, 5., .5.
bool is_seconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  return whole.size() + fraction.size() > 0 && all_digits(whole) && all_digits(fraction);
}

// Whether seconds (as is_seconds takes them) are at least hundredths / 100, judged on the digits
// themselves: no rounding to a double lets a smaller value through, however many digits it has.
bool at_least(std::string_view seconds, std::int64_t hundredths) {
  const std::size_t point = std::min(seconds.find('.'), seconds.size());
  std::string_view whole = seconds.substr(0, point);
  whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.size() > 15) return true;  // beyond every least
  // Whole hundredths, the digits past them dropped: x >= k exactly when floor(x) >= k.
  const std::string cents =
      std::string(whole) +
      (std::string(seconds.substr(std::min(point + 1, seconds.size()))) + "00").substr(0, 2);
  return std::strtoll(cents.c_str(), nullptr, 10) >= hundredths;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
  for (const std::string_view argument : arguments) {
    if (argument == "--help") return HelpWanted{};
  }
  ClusterOptions options;
  std::optional<std::string_view> n_text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const auto seconds_option =
        std::find_if(std::begin(kSecondsOptions), std::end(kSecondsOptions),
                     [&](const SecondsOption& option) { return option.name == argument; });
    const auto number_option =
        std::find_if(std::begin(kNumberOptions), std::end(kNumberOptions),
                     [&](const NumberOption& option) { return option.name == argument; });
    if (argument == "--estimate") {
      options.estimate = true;
      continue;
    }
    const bool takes_value =
        argument == "--checkpoint" || argument == "--threads" || argument == "--first-solution" ||
        seconds_option != std::end(kSecondsOptions) || number_option != std::end(kNumberOptions);
    if (takes_value) {
      if (i + 1 == arguments.size()) return usage(value_missing(std::string(argument)));
      const std::string_view value = arguments[++i];
      if (argument == "--first-solution") {
        options.first_solution = std::string(value);
        continue;
      }
      if (number_option != std::end(kNumberOptions)) {
        if (std::optional<std::string> problem = set_number(options, *number_option, value)) {
          return usage(*problem);
        }
        continue;
      }
      if (argument == "--checkpoint") {
        if (value.empty()) return usage(kFileNameMissing);
        options.checkpoint = std::string(value);
        continue;
      }
      if (argument == "--threads") {
        options.threads = thread_count(value);
        if (!options.threads) {
          return usage(bad_threads(printable(value)));
        }
        continue;
      }
      if (!is_seconds(value)) {
        return usage(bad_seconds(std::string(argument), printable(value)));
      }
      if (!at_least(value, seconds_option->least_hundredths)) {
        return usage(
            too_few_seconds(std::string(argument), seconds_option->least, printable(value)));
      }
      // Longer than any job runs: a clock never needs more, and its arithmetic never overflows.
      options.*seconds_option->field =
          std::min(std::strtod(std::string(value).c_str(), nullptr), kLongestInterval);
    } else if (is_option(argument)) {
      return usage(unknown_option(printable(argument)));
    } else if (n_text) {
      return usage(second_n(printable(argument)));
    } else {
      n_text = argument;
    }
  }
  if (const std::optional<std::string> option = estimate_only(options)) {
    return usage(goes_with(*option));
  }
  if (!n_text) return usage(kNMissing);
  const std::optional<std::int32_t> n = whole_number(*n_text);
  if (!n || *n < kMinBoardSize || *n > kMaxBoardSize) {
    return usage(bad_n(printable(*n_text)));
  }
  options.n = *n;
  return options;
}
