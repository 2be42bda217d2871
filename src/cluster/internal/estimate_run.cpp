#include "estimate_run.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "checkpoint.h"
#include "checkpoint_file.h"
#include "cluster_texts.h"
#include "common_texts.h"
#include "estimate_text.h"
#include "exit_status.h"
#include "first_solution.h"
#include "heartbeat.h"
#include "machine_share.h"
#include "parallel_search.h"
#include "printable.h"
#include "work_estimate.h"

namespace {

using Clock = std::chrono::steady_clock;

// The rate is measured by counting this long from the start of the search: long enough for the
// threads to be busy and the batches to settle, short against the estimate's own seconds.
constexpr auto kRateCount = std::chrono::seconds(3);

// A whole line for the user on standard error, without its end.
struct Refusal {
  std::string line;
};

double seconds_since(Clock::time_point began) {
  return std::chrono::duration<double>(Clock::now() - began).count();
}

// The first solution from --first-solution, from a finished checkpoint, or from both when they
// agree; a checkpoint part-way must not have passed the solution given.
std::variant<std::vector<Column>, Refusal> first_solution_of(const ClusterOptions& options) {
  std::optional<std::vector<Column>> given;
  if (options.first_solution) {
    auto read = read_first_solution(*options.first_solution, options.n);
    if (const auto* problem = std::get_if<std::string>(&read)) return Refusal{line(*problem)};
    given = std::get<std::vector<Column>>(std::move(read));
  }
  std::optional<Checkpoint> checkpoint;
  if (options.checkpoint) {
    const std::string name = "checkpoint " + printable(*options.checkpoint);
    std::variant<CheckpointFile, CheckpointFile::Problem> opened =
        CheckpointFile::open(*options.checkpoint);
    if (auto* problem = std::get_if<CheckpointFile::Problem>(&opened)) {
      return Refusal{problem->what};
    }
    const auto text = std::get<CheckpointFile>(opened).read();
    if (const auto* problem = std::get_if<CheckpointFile::Problem>(&text)) {
      return Refusal{problem->what};
    }
    const std::optional<std::string>& contents = std::get<0>(text);
    if (!contents) return Refusal{line(name + " does not exist; --estimate only reads one")};
    std::variant<Checkpoint, CheckpointProblem> read = read_checkpoint(*contents, options.n);
    if (const auto* problem = std::get_if<CheckpointProblem>(&read)) {
      return Refusal{line(name + " " + problem->what)};
    }
    checkpoint = std::get<Checkpoint>(read);
    if (checkpoint->answer && given && checkpoint->answer->columns != *given) {
      return Refusal{line("--first-solution differs from the first solution " + name + " holds, " +
                          columns_text(checkpoint->answer->columns))};
    }
    if (checkpoint->answer) return checkpoint->answer->columns;
    if (given && passed_by(checkpoint->position, *given)) {
      return Refusal{line("--first-solution cannot be the first: " + name +
                          " has counted past it, to " + columns_text(checkpoint->position))};
    }
  }
  if (given) return *given;
  return Refusal{line("the estimate of N = " + std::to_string(options.n) +
                      " needs its first solution: give it with --first-solution \"C1 ... CN\" "
                      "or --checkpoint with a finished count; first solutions are published for "
                      "N up to 61 as OEIS A141843")};
}

// The moves a second of a count from the search's start, for kRateCount, with these threads.
double measured_rate(std::int32_t n, int threads, Kernel kernel) {
  std::atomic<std::int64_t> progress{0};
  const Clock::time_point began = Clock::now();
  SearchOptions search{threads, kernel};
  search.progress = &progress;
  search.called_off = [began] { return Clock::now() - began >= kRateCount; };
  const std::optional<Count> count = find_first_solution_below(n, {}, search);
  const double seconds = std::max(seconds_since(began), 1e-9);
  // A board counted to its end before the time is up: its moves, all of them.
  const double moves =
      count ? static_cast<double>(moves_of(n, *count)) : static_cast<double>(progress.load());
  return moves / seconds;
}

std::uint64_t seed_from_the_clock() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace

int estimate_count(const ClusterOptions& options, const KernelSetting& setting, MpiLink& link) {
  const auto refuse = [&](const std::string& whole_line) {
    if (link.rank() == 0) std::cerr << whole_line << "\n" << std::flush;
    return kClusterFailure;
  };
  if (link.size() > 1) return refuse(line("--estimate runs alone, in one process"));
  if (setting.ignored) std::cerr << line(*setting.ignored) << "\n" << std::flush;
  std::variant<std::vector<Column>, Refusal> solution = first_solution_of(options);
  if (const auto* refusal = std::get_if<Refusal>(&solution)) return refuse(refusal->line);
  const std::vector<Column>& columns = std::get<std::vector<Column>>(solution);

  const ThreadPlan plan = plan_threads({this_rank_place()}, std::nullopt);
  EstimateOptions estimate_options;
  estimate_options.probes = options.probes.value_or(kDefaultProbes);
  estimate_options.seed = options.seed.value_or(seed_from_the_clock());
  estimate_options.threads = plan.threads[0];
  estimate_options.kernel = fastest_kernel(setting.cap);
  const Clock::time_point began = Clock::now();
  const EstimateResult result = estimate_work(options.n, columns, estimate_options);
  const double seconds = seconds_since(began);
  if (result.status != EstimateStatus::kEstimated) {
    return refuse(line("--first-solution is not the first solution of N = " +
                       std::to_string(options.n) + ": the search finds another before it"));
  }

  EstimateFindings findings;
  findings.estimate = result.estimate;
  findings.seed = estimate_options.seed;
  findings.seconds = seconds;
  findings.threads = plan.threads[0];
  findings.rate = measured_rate(options.n, findings.threads, estimate_options.kernel);
  std::optional<WhatIf> what_if;
  if (options.ranks || options.threads) {
    what_if = WhatIf{options.ranks.value_or(1), options.threads.value_or(findings.threads)};
  }
  std::cout << estimate_lines(findings, what_if ? &*what_if : nullptr) << std::flush;
  if (std::cout.fail()) return refuse(line(kOutputFailure));
  return kClusterDone;
}
