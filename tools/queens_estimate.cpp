// queens_estimate: the estimate of a count's work (work_estimate.h) on the command line, for the
// scripts that check counts against it (scripts/answers.py) and the benchmark of its time.
//
//   queens_estimate N "C1 C2 ... CN" [--probes P] [--seed S] [--threads T]
//
// takes the first solution's 1-based columns, row 1 first, and writes three lines, every number
// a whole one (the estimates rounded) but the seconds:
//
//   visits V se E low95 L high95 H low999 L high999 H
//   moves M se E low95 L high95 H low999 L high999 H
//   probes P seed S counted C seconds T
//
// the row visits up to and including the first solution and the moves they make, each with its
// standard error and its 95 % and 99.9 % intervals; then the probes made, the seed, the visits
// counted outright and the seconds taken. A mistake on the command line, columns that are no
// solution of N, or a solution that the estimate finds is not the first: one line on standard
// error, status 2.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "threads.h"
#include "unit.h"
#include "work_estimate.h"

namespace {

constexpr int kMistake = 2;
constexpr int kMostThreads = 1024;

int refuse(const std::string& message) {
  std::fprintf(stderr, "queens_estimate: %s\n", message.c_str());
  return kMistake;
}

// Plain decimal digits, up to the given value.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t most) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (digit > most || value > (most - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// 1-based columns separated by spaces, each from 1 to n, as 0-based columns.
std::optional<std::vector<Column>> columns_of(std::string_view text, std::int32_t n) {
  std::vector<Column> columns;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    if (word.empty()) continue;
    const std::optional<std::uint64_t> column = whole_number(word, static_cast<std::uint64_t>(n));
    if (!column || *column == 0) return std::nullopt;
    columns.push_back(static_cast<Column>(*column - 1));
  }
  return columns;
}

void write_line(const char* name, double value, double error, const Interval& within_95,
                const Interval& within_999) {
  std::printf("%s %.0f se %.0f low95 %.0f high95 %.0f low999 %.0f high999 %.0f\n", name, value,
              error, within_95.low, within_95.high, within_999.low, within_999.high);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() < 2 || arguments.size() % 2 != 0) {
    return refuse(
        "usage: queens_estimate N \"C1 C2 ... CN\" [--probes P] [--seed S] "
        "[--threads T]");
  }
  const std::optional<std::uint64_t> n = whole_number(arguments[0], kMaxEngineBoard);
  if (!n || *n < 4) return refuse("N must be a whole number from 4 to 63");
  const auto board = static_cast<std::int32_t>(*n);
  EstimateOptions options;
  for (std::size_t i = 2; i < arguments.size(); i += 2) {
    const std::string_view name = arguments[i];
    const std::string_view text = arguments[i + 1];
    if (name == "--probes") {
      const auto probes = whole_number(text, std::numeric_limits<std::int64_t>::max());
      if (!probes || *probes == 0)
        return refuse("--probes takes a whole number from 1 to 2^63 - 1");
      options.probes = static_cast<std::int64_t>(*probes);
    } else if (name == "--seed") {
      const auto seed = whole_number(text, std::numeric_limits<std::uint64_t>::max());
      if (!seed) return refuse("--seed takes a whole number from 0 to 2^64 - 1");
      options.seed = *seed;
    } else if (name == "--threads") {
      const auto threads = whole_number(text, kMostThreads);
      if (!threads || *threads == 0) return refuse("--threads takes a whole number from 1 to 1024");
      options.threads = static_cast<int>(*threads);
    } else {
      return refuse("unknown option " + std::string(name));
    }
  }
  const std::optional<std::vector<Column>> columns = columns_of(arguments[1], board);
  const std::string solution = "\"" + std::string(arguments[1]) + "\"";
  const std::string board_name = "N = " + std::to_string(board);
  if (!columns) {
    return refuse(solution + " holds something other than columns from 1 to " +
                  std::to_string(board));
  }

  const auto began = std::chrono::steady_clock::now();
  const EstimateResult result = estimate_work(board, *columns, options);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  if (result.status == EstimateStatus::kNotASolution) {
    return refuse(solution + " is not a solution of " + board_name);
  }
  if (result.status == EstimateStatus::kNotTheFirst) {
    return refuse(solution + " is not the first solution of " + board_name +
                  ": the search finds another before it");
  }
  const WorkEstimate& estimate = result.estimate;
  write_line("visits", estimate.visits, estimate.standard_error, estimate.visits_95,
             estimate.visits_999);
  write_line("moves", estimate.moves, estimate.moves_standard_error, estimate.moves_95,
             estimate.moves_999);
  std::printf("probes %lld seed %llu counted %.0f seconds %.2f\n",
              static_cast<long long>(estimate.probes),
              static_cast<unsigned long long>(options.seed), estimate.counted_visits, took.count());
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
