/*
 * Estimates the work of a count across the ranks of an MPI job. Rank 0 finds the first solution,
 * waits for the other ranks' hellos, plans threads from their places, hands out the shares and
 * combines what comes back into the lines on standard output; the other ranks say hello, find one
 * share and return the status rank 0 sends. Both sides are polling loops that receive, send
 * heartbeats, watch for silence and sleep, while a ShareRun searches on its own thread, so that
 * the link is used from the rank's own thread alone.
 */
#include "estimate_run.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "bounded_exit.h"
#include "checkpoint.h"
#include "checkpoint_file.h"
#include "cluster_texts.h"
#include "common_texts.h"
#include "estimate_share.h"
#include "estimate_text.h"
#include "exit_status.h"
#include "first_solution.h"
#include "heartbeat.h"
#include "machine_share.h"
#include "printable.h"
#include "stop_signals.h"
#include "work_estimate.h"

namespace {

using Clock = std::chrono::steady_clock;

// A whole line for the user on standard error, without its end.
struct Refusal {
  std::string line;
};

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
  // The file is read even when a solution was given, so that the two can be compared; a file that
  // is missing is a refusal here, not a fresh start.
  if (options.checkpoint) {
    const std::string file = printable(*options.checkpoint);
    Expected<CheckpointFile> opened = CheckpointFile::open(*options.checkpoint);
    if (!opened) return Refusal{opened.problem().line()};
    const Expected<std::optional<std::string>> text = opened->read();
    if (!text) return Refusal{text.problem().line()};
    const std::optional<std::string>& contents = *text;
    if (!contents) return Refusal{estimate_checkpoint_missing(file)};
    const Expected<Checkpoint> read = read_checkpoint(*contents, options.n, file);
    if (!read) return Refusal{read.problem().line()};
    checkpoint = *read;
    if (given) {
      if (std::optional<std::string> problem = against_checkpoint(*given, *checkpoint, file)) {
        return Refusal{line(*problem)};
      }
    }
    // Where a solution was given as well, against_checkpoint has already found it equal to
    // whichever of these is returned.
    if (checkpoint->answer) return checkpoint->answer->columns;
    if (checkpoint->first_solution) return *checkpoint->first_solution;
  }
  if (given) return *given;
  return Refusal{estimate_needs_first_solution(options.n)};
}

std::uint64_t seed_from_the_clock() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

[[noreturn]] void leave(MpiLink& link, const std::string& why) {
  std::cerr << ending_the_job(why) << "\n" << std::flush;
  link.abort_job(kClusterFailure);
}

// Runs a share on a thread of its own, so that the rank's own thread goes on talking and
// listening meanwhile; on this thread when the system has no other to give.
class ShareRun {
 public:
  ShareRun(std::int32_t n, const EstimateShare& share, Kernel kernel) {
    try {
      // A std::async call that can't start its thread throws std::system_error, which the handler
      // turns into a search in place: the constructor then returns only once the share is found.
      found_ = std::async(std::launch::async, find_share, n, share, kernel);
    } catch (const std::system_error&) {
      std::promise<ShareFound> here;
      here.set_value(find_share(n, share, kernel));
      found_ = here.get_future();
    }
  }

  // What the share found, once it has, the first time it is asked after that.
  std::optional<ShareFound> take() {
    // get() leaves the future without a state, so valid() is false from then on and later calls
    // give nothing; asking wait_for first, with no time to wait, keeps the caller's loop from
    // blocking.
    if (!found_.valid() || found_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      return std::nullopt;
    }
    return found_.get();
  }

 private:
  // A future from std::async waits for its thread when destroyed, so a ShareRun dropped before its
  // result is ready blocks until find_share returns.
  std::future<ShareFound> found_;
};

// Ranks leave MPI_Init_thread moments apart: a rank's first word, this long after its start, is
// the job's first message (as counting_rank.cpp says why).
constexpr auto kFirstWordAfter = std::chrono::milliseconds(200);

// Rank 0: what it asks of every rank, and what they found together.
class EstimateCoordinator {
 public:
  // Every other rank's silence is timed from here, so one that never says a word is also found out
  // by look().
  EstimateCoordinator(const ClusterOptions& options, const KernelSetting& setting, MpiLink& link)
      : options_(options),
        setting_(setting),
        link_(link),
        heartbeat_(options.silence_limit),
        places_(static_cast<std::size_t>(link.size())),
        found_(static_cast<std::size_t>(link.size())),
        heard_(static_cast<std::size_t>(link.size()), Clock::now()) {}

  // Each stage needs the whole of the one before: all places before the threads are planned, all
  // results before they are combined. look() may end the process during either wait.
  int run(const std::vector<Column>& solution) {
    places_[0] = this_rank_place();
    while (!everyone_placed()) look();
    const ThreadPlan plan = plan_threads(places_, std::nullopt);
    const std::uint64_t seed = options_.seed.value_or(seed_from_the_clock());
    std::optional<ShareRun> own;
    for (int rank = 0; rank < link_.size(); ++rank) {
      EstimateShare share{rank_seed(seed, rank), rank_probes(options_.probes, rank, link_.size()),
                          plan.threads[static_cast<std::size_t>(rank)], solution};
      if (rank == 0) {
        own.emplace(options_.n, share, fastest_kernel(setting_.cap));
      } else {
        link_.send(rank, Tag::kEstimate, share_words(share));
      }
    }
    // Rank 0's own share is polled for and not sent as a message. look() must go on running
    // meanwhile, or the other ranks would hear nothing from rank 0 and end the job.
    while (!everyone_found()) {
      if (!found_[0]) found_[0] = own->take();
      look();
    }

    std::vector<WorkEstimate> estimates;
    EstimateFindings findings;
    findings.seed = seed;
    findings.ranks = link_.size();
    findings.threads = 0;
    for (const std::optional<ShareFound>& found : found_) {
      if (!found->estimated) {
        return refuse(not_the_first_solution(options_.n));
      }
      estimates.push_back(found->estimate);
      // The ranks work at the same time, so rates and threads add up while the time is that of the
      // slowest: ranks that took 2.0 and 2.5 seconds give 2.5.
      findings.rate += found->rate;
      findings.threads += found->threads;
      findings.seconds = std::max(findings.seconds, found->seconds);
    }
    findings.estimate = combined_estimate(options_.n, solution, estimates);
    std::optional<WhatIf> what_if;
    // Either option alone brings in the other's default: 8 ranks without a thread count means 8
    // ranks of rank 0's planned threads, 16 threads without ranks means one rank of 16.
    if (options_.ranks || options_.threads) {
      what_if = WhatIf{options_.ranks.value_or(1), options_.threads.value_or(plan.threads[0])};
    }
    std::cout << estimate_lines(findings, what_if ? &*what_if : nullptr) << std::flush;
    // The flush comes before the check, so that a write that fails only when the buffer empties
    // still turns into kClusterFailure, and stop_others hands the other ranks the same status.
    const int status = std::cout.fail() ? kClusterFailure : kClusterDone;
    if (status != kClusterDone) say(line(kOutputFailure));
    link_.stop_others(status, heartbeat_.silence_limit);
    return status;
  }

  int refuse(const std::string& whole_line) {
    say(whole_line);
    link_.stop_others(kClusterFailure, heartbeat_.silence_limit);
    return kClusterFailure;
  }

 private:
  static void say(const std::string& whole_line) { std::cerr << whole_line << "\n" << std::flush; }

  bool everyone_placed() const {
    return std::all_of(places_.begin(), places_.end(),
                       [](const RankPlace& place) { return !place.machine.empty(); });
  }

  bool everyone_found() const {
    return std::all_of(found_.begin(), found_.end(),
                       [](const std::optional<ShareFound>& found) { return found.has_value(); });
  }

  // What has arrived, a heartbeat when one is due, and the job ended for a stop signal or a
  // rank gone; then a moment's sleep.
  void look() {
    // Messages are drained before silence is judged, so that one already waiting counts as a sign
    // of life even when this loop comes round late.
    if (const int signal = stop_signal(); signal != 0) stop(signal);
    while (std::optional<Received> message = link_.receive()) take(*message);
    if (const std::optional<Problem>& failure = link_.failure()) lose_with(failure->line());
    const Clock::time_point now = Clock::now();
    for (int rank = 1; rank < link_.size(); ++rank) {
      if (now - heard_[static_cast<std::size_t>(rank)] > heartbeat_.silence_limit) {
        lose(silent_rank(rank, options_.silence_limit));
      }
    }
    if (now - beaten_ >= heartbeat_.every) {
      for (int rank = 1; rank < link_.size(); ++rank) {
        // Held back until the rank has been heard from, since its hello is meant to be the first
        // message between them.
        if (link_.heard_from(rank)) link_.send(rank, Tag::kHeartbeat, {});
      }
      beaten_ = now;
    }
    std::this_thread::sleep_for(kLookEvery);
  }

  void take(const Received& message) {
    if (message.from <= 0 || message.from >= link_.size()) return;
    const auto rank = static_cast<std::size_t>(message.from);
    heard_[rank] = Clock::now();
    if (message.tag == Tag::kHello && places_[rank].machine.empty()) {
      // Words that aren't a place still give the rank a machine name, such as "rank 3": an empty
      // name means not yet placed, and run() would go on waiting for it.
      places_[rank] = place_from(message.words)
                          .value_or(RankPlace{"rank " + std::to_string(message.from), {}, {}});
      if (places_[rank].machine.empty()) places_[rank].machine = "rank " + std::to_string(rank);
    }
    if (message.tag == Tag::kEstimated && !found_[rank]) {
      found_[rank] = found_from(message.words);
      // Never waited for again: a share that is not one ends the job.
      if (!found_[rank]) lose("rank " + std::to_string(rank) + " sent no estimate of its share");
    }
    if (message.tag == Tag::kStopping && !message.words.empty()) {
      stop(message.words[0] == SIGINT ? SIGINT : SIGTERM);
    }
  }

  // Nothing is kept: the job ends by the signal at once.
  [[noreturn]] void stop(int signal) {
    link_.stop_others(stopped_status(signal), Clock::duration::zero());
    end_by_signal(signal);
  }

  [[noreturn]] void lose(const std::string& why) { lose_with(ending_the_job(why)); }
  [[noreturn]] void lose_with(const std::string& whole_line) {
    say(whole_line);
    link_.abort_job(kClusterFailure);
  }

  const ClusterOptions& options_;
  const KernelSetting& setting_;
  MpiLink& link_;
  const Heartbeat heartbeat_;
  std::vector<RankPlace> places_;  // by rank, from their hellos
  std::vector<std::optional<ShareFound>> found_;
  std::vector<Clock::time_point> heard_;
  Clock::time_point beaten_ = Clock::now();
};

// Any other rank: its place said, its share found and sent back, until rank 0 says the job is
// over.
int share_estimate(const ClusterOptions& options, const KernelSetting& setting, MpiLink& link) {
  const Heartbeat heartbeat(options.silence_limit);
  std::this_thread::sleep_for(kFirstWordAfter);
  link.send(0, Tag::kHello, place_words(this_rank_place()));
  std::optional<ShareRun> share;
  Clock::time_point heard = Clock::now();
  Clock::time_point beat = Clock::now();
  std::optional<Clock::time_point> stopping_since;
  for (;;) {
    // The first pass with a signal only tells rank 0, which answers with kStop and a status for
    // the other ranks; the loop goes on meanwhile so that the answer can be received.
    if (const int signal = stop_signal(); signal != 0) {
      if (!stopping_since) {
        link.send(0, Tag::kStopping, {signal});
        stopping_since = Clock::now();
      } else if (Clock::now() - *stopping_since > kLeaveWithin) {
        end_by_signal(signal);  // rank 0 never answered
      }
    }
    while (std::optional<Received> message = link.receive()) {
      if (message->from != 0) continue;
      heard = Clock::now();
      if (message->tag == Tag::kStop && !message->words.empty()) {
        link.send(0, Tag::kBye, {});
        return static_cast<int>(message->words[0]);
      }
      if (message->tag == Tag::kEstimate && !share) {
        const std::optional<EstimateShare> asked = share_from(message->words, options.n);
        // Rank 0 would wait for ever for a share this rank can't make.
        if (!asked) leave(link, "rank 0 asked for a share of the estimate that is not one");
        share.emplace(options.n, *asked, fastest_kernel(setting.cap));
      }
    }
    if (share) {
      if (std::optional<ShareFound> found = share->take()) {
        link.send(0, Tag::kEstimated, found_words(*found));
      }
    }
    const Clock::time_point now = Clock::now();
    if (now - beat >= heartbeat.every) {
      link.send(0, Tag::kHeartbeat, {});
      beat = now;
    }
    if (const std::optional<Problem>& failure = link.failure()) {
      // Once a stop is under way, a link that fails is taken as part of it: the rank ends by its
      // signal and doesn't abort the job.
      if (stopping_since) end_by_signal(stop_signal());
      std::cerr << failure->line() << "\n" << std::flush;
      link.abort_job(kClusterFailure);
    }
    if (now - heard > heartbeat.rank_zero_limit) {
      leave(link, silent_rank(0, std::chrono::duration<double>(heartbeat.rank_zero_limit).count()));
    }
    std::this_thread::sleep_for(kLookEvery);
  }
}

}  // namespace

int estimate_count(const ClusterOptions& options, const KernelSetting& setting, MpiLink& link) {
  if (link.rank() != 0) return share_estimate(options, setting, link);
  if (setting.ignored) std::cerr << line(*setting.ignored) << "\n" << std::flush;
  EstimateCoordinator coordinator(options, setting, link);
  // Rank 0 alone reads the solution and the checkpoint. The coordinator exists by now because the
  // other ranks wait in share_estimate for word from rank 0, and a refusal has to send them the
  // status through it.
  std::variant<std::vector<Column>, Refusal> solution = first_solution_of(options);
  if (const auto* refusal = std::get_if<Refusal>(&solution))
    return coordinator.refuse(refusal->line);
  return coordinator.run(std::get<std::vector<Column>>(solution));
}
