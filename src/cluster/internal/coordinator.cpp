#include "coordinator.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "checkpoint.h"
#include "checkpoint_file.h"
#include "checkpoint_writer.h"
#include "cluster_texts.h"
#include "common_texts.h"
#include "exit_status.h"
#include "heartbeat.h"
#include "machine_share.h"
#include "part_worker.h"
#include "printable.h"
#include "progress_log.h"
#include "progress_text.h"
#include "solution_report.h"
#include "stop_checkpoint.h"
#include "stop_signals.h"

namespace {

using Clock = std::chrono::steady_clock;

void say(const std::string& line) { std::cerr << line << "\n" << std::flush; }

// The report on standard output; a failure to write it is a failed run.
int write_report(const Checkpoint& finished) {
  const Checkpoint::Answer& answer = *finished.answer;
  write_solution_report(std::cout, finished.n, answer.columns, answer.moves);
  std::cout.flush();
  if (!std::cout.fail()) return kClusterDone;
  say(std::string(kProgramPrefix) + kOutputFailure);
  return kClusterFailure;
}

// What rank 0 knows of each rank.
struct RankState {
  int threads = 0;
  std::optional<RankPlace> place;  // from its hello
  std::set<std::int64_t> parts;    // handed out, not yet counted
  Clock::time_point heard;
};

class Coordinator {
 public:
  // resumed: start comes from a checkpoint file, part-way through the search.
  Coordinator(const ClusterOptions& options, VectorCap cap, MpiLink& link,
              std::optional<CheckpointFile> file, const Checkpoint& start, bool resumed)
      : options_(options),
        cap_(cap),
        heartbeat_(options.silence_limit),
        link_(link),
        file_(std::move(file)),
        start_(start),
        resumed_(resumed),
        ledger_(start, link.size()),
        ranks_(static_cast<std::size_t>(link.size())) {}

  int run() {
    for (RankState& rank : ranks_) rank.heard = started_;
    ranks_[0].place = this_rank_place();
    if (file_) {
      file_->arm_for_stop();
      write_checkpoint_on_continue();
      writer_.emplace(*file_);
      make_ready();
      // The checkpoint is written once before anything is counted, with the rest of the job
      // waiting on nothing but rank 0's heartbeats: a place that can't hold it (no room, no
      // permission) is said now, not at the first periodic write.
      writer_->offer(ready_text_, ready_generation_);
      if (std::optional<Problem> problem = written()) return fail(problem->line());
      if (resumed_) {
        say(resuming(printable(*options_.checkpoint), standing(start_.visits, start_.position)));
      }
    }
    Clock::time_point progress = started_;
    Clock::time_point checkpointed = started_;
    WideCount moves_at_progress = ledger_.moves_so_far();
    std::optional<std::int64_t> called_off;
    for (;;) {
      if (const int signal = stop_signal(); signal != 0) return stop(signal);
      while (std::optional<Received> message = link_.receive()) take(*message);
      if (stopped_rank_signal_ != 0) {
        // A rank was stopped by a signal that rank 0 did not get: the job stops as if it had.
        {
          const StopSignalsHeld held;
          write_stop_checkpoint();
        }
        return stop(stopped_rank_signal_);
      }
      if (const std::optional<Problem>& failure = link_.failure()) lose(failure->line());
      if (!worker_ && everyone_heard()) start_counting();
      if (worker_) {
        for (const PartCount& count : worker_->take_counts()) add(0, count);
      }
      // The checkpoint on disk and the one kept for a stop signal stay the last that fit.
      if (ledger_.overflowed()) {
        return fail(std::string(kProgramPrefix) +
                    "the row visits for N = " + std::to_string(options_.n) +
                    ", times N + 1, passed 128 bits: too many to count moves for");
      }
      if (changed_) make_ready();
      if (std::optional<int> status = look_at_writes()) return *status;
      if (worker_ && ledger_.first_solution_part() != called_off) {
        called_off = ledger_.first_solution_part();
        worker_->call_off_after(*called_off);
        for (int rank = 1; rank < link_.size(); ++rank) {
          if (link_.heard_from(rank)) link_.send(rank, Tag::kCallOff, {*called_off});
        }
      }
      if (ledger_.done()) break;
      if (worker_) hand_out(*worker_);

      beat();
      const Clock::time_point now = Clock::now();
      for (int rank = 1; rank < link_.size(); ++rank) {
        if (now - ranks_[static_cast<std::size_t>(rank)].heard <= heartbeat_.silence_limit) {
          continue;
        }
        lose(ending_the_job(silent_rank(rank, options_.silence_limit)));
      }
      if (writer_ && now - checkpointed >= seconds(options_.checkpoint_every)) {
        writer_->offer(ready_text_, ready_generation_);
        checkpointed = now;
      }
      if (now - progress >= seconds(options_.progress_every)) {
        const WideCount moves = ledger_.moves_so_far();
        const std::chrono::duration<double> interval = now - progress;
        const double rate = static_cast<double>(moves - moves_at_progress) / interval.count();
        int all_threads = 0;
        for (const RankState& rank : ranks_) all_threads += rank.threads;
        std::cerr << progress_log_line(options_.n, moves,
                                       std::chrono::seconds(counted_milliseconds(now) / 1000), rate,
                                       link_.size(), all_threads, ledger_.checkpoint().position)
                  << std::flush;
        progress = now;
        moves_at_progress = moves;
      }
      std::this_thread::sleep_for(kLookEvery);
    }

    if (ledger_.no_solution() && ledger_.resumed()) {
      return fail(std::string(kProgramPrefix) + "checkpoint " + printable(*options_.checkpoint) +
                  " cannot be true: the search after its position ends without a solution");
    }
    if (ledger_.no_solution()) {
      say(std::string(kProgramPrefix) + kInternalErrorStart + std::to_string(options_.n) +
          kInternalErrorEnd);
      link_.stop_others(kClusterInternalError, heartbeat_.silence_limit);
      return kClusterInternalError;
    }
    // The answer's checkpoint is on disk before the answer is written, since writing it may end
    // the process (SIGPIPE); the answer is written even when its checkpoint could not be, and
    // the failure said after it.
    if (writer_) writer_->offer(ready_text_, ready_generation_);
    const std::optional<Problem> problem = written();
    link_.stop_others(kClusterDone, heartbeat_.silence_limit);
    const int status = write_report(ledger_.checkpoint());
    if (!problem) return status;
    say(problem->line());
    return kClusterFailure;
  }

 private:
  static Clock::duration seconds(double count) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(count));
  }

  double run_seconds() const {
    return std::chrono::duration<double>(Clock::now() - started_).count();
  }

  // The job's counting time, over every run, at the given moment of this run.
  std::int64_t counted_milliseconds(Clock::time_point at) const {
    return start_.milliseconds +
           std::chrono::duration_cast<std::chrono::milliseconds>(at - started_).count();
  }

  int fail(const std::string& problem) {
    say(problem);
    link_.stop_others(kClusterFailure, heartbeat_.silence_limit);
    return kClusterFailure;
  }

  // The checkpoint as it stands, kept ready for a signal's handler and offered to the writer:
  // its counting time is that of the latest count added up, the last moment it holds.
  void make_ready() {
    changed_ = false;
    if (!writer_) return;
    Checkpoint checkpoint = ledger_.checkpoint();
    checkpoint.milliseconds = counted_milliseconds(last_added_);
    ready_text_ = checkpoint_text(checkpoint);
    ready_generation_ = offer_stop_checkpoint(ready_text_);
  }

  // What the writes since the last look found, without waiting: a folder moved is said; a
  // write that failed is said once until one succeeds again, the job counting on, unless the
  // folder is gone, which ends the job (its status then).
  std::optional<int> look_at_writes() {
    if (!writer_) return std::nullopt;
    for (const std::string& notice : writer_->take_notices()) say(notice);
    if (std::optional<Problem> problem = writer_->take_problem()) {
      if (file_->folder_removed()) {
        return fail(folder_gone(problem->line(), lost_since_written()));
      }
      if (!failing_) say(counting_on(problem->line(), options_.checkpoint_every));
      failing_ = true;
      written_when_failed_ = writer_->written();
    } else if (failing_ && writer_->written() > written_when_failed_) {
      failing_ = false;
    }
    return std::nullopt;
  }

  // The counting since the checkpoint last written, which a job that cannot write loses.
  std::string lost_since_written() const {
    const Expected<Checkpoint> last =
        read_checkpoint(writer_->last_written(), options_.n, *options_.checkpoint);
    const std::int64_t since = last ? last->milliseconds : start_.milliseconds;
    return clock_time(std::chrono::seconds((counted_milliseconds(Clock::now()) - since) / 1000));
  }

  // Waits for every checkpoint offered to be written, slow storage as it may be, while the ranks
  // keep hearing from rank 0; the problem of one that failed.
  std::optional<Problem> written() {
    if (!writer_) return std::nullopt;
    while (!writer_->idle()) {
      while (std::optional<Received> message = link_.receive()) take(*message);
      beat();
      std::this_thread::sleep_for(kLookEvery);
    }
    return writer_->take_problem();
  }

  // A heartbeat to every rank, when one is due.
  void beat() {
    const Clock::time_point now = Clock::now();
    if (now - beaten_ < heartbeat_.every) return;
    for (int rank = 1; rank < link_.size(); ++rank) {
      if (link_.heard_from(rank)) link_.send(rank, Tag::kHeartbeat, {});
    }
    beaten_ = now;
  }

  bool everyone_heard() const {
    for (int rank = 1; rank < link_.size(); ++rank) {
      if (!ranks_[static_cast<std::size_t>(rank)].place) return false;
    }
    return true;
  }

  // Every rank has said where it runs: each is told its threads, and the counting begins.
  void start_counting() {
    std::vector<RankPlace> places;
    for (const RankState& rank : ranks_) places.push_back(*rank.place);
    const ThreadPlan plan = plan_threads(places, options_.threads);
    for (int rank = 0; rank < link_.size(); ++rank) {
      const int threads = plan.threads[static_cast<std::size_t>(rank)];
      ranks_[static_cast<std::size_t>(rank)].threads = threads;
      if (rank != 0) link_.send(rank, Tag::kThreads, {threads});
    }
    if (plan.bound) say(*plan.bound);
    worker_.emplace(options_.n, SearchOptions{plan.threads[0], fastest_kernel(cap_)});
  }

  // A rank is gone, as the line says: the job ends with where the search stands on disk.
  [[noreturn]] void lose(const std::string& line) {
    say(line);
    if (writer_) {
      make_ready();
      writer_->offer(ready_text_, ready_generation_);
    }
    if (std::optional<Problem> problem = written()) say(problem->line());
    link_.abort_job(kClusterFailure);
  }

  // Where the checkpoint on disk stands, as the stop's line says it.
  std::string standing_on_disk() const {
    const Expected<std::optional<std::string>> text = file_->read();
    if (text && *text) {
      const Expected<Checkpoint> read = read_checkpoint(**text, options_.n, *options_.checkpoint);
      if (read) return standing(read->visits, read->position);
    }
    const Checkpoint ready = ledger_.checkpoint();
    return standing(ready.visits, ready.position);
  }

  // A stop signal: its handler wrote the checkpoint already, unless it could not. The job
  // ends by that signal, with nothing left beside the checkpoint before any rank ends (a
  // launcher kills the others as soon as one has); or, when the checkpoint could not be
  // written, with status 2.
  int stop(int signal) {
    const std::string name = signal_name(signal);
    if (!writer_) {
      say(stopped_without_checkpoint(name));
      link_.stop_others(stopped_status(signal), Clock::duration::zero());
      end_by_signal(signal);
    }
    // A handler writing on another thread finishes first.
    while (stop_checkpoint_begun() && stop_checkpoint_result() == StopCheckpoint::kNotWritten) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool by_handler = stop_checkpoint_result() == StopCheckpoint::kWritten;
    std::optional<Problem> problem;
    if (!by_handler) {
      // Written again even if the writer wrote this text before: the folder may be gone since.
      writer_->offer(ready_text_, ready_generation_, true);
      problem = written();
    }
    const std::string path = printable(*options_.checkpoint);
    if (problem) {
      const std::string reason =
          problem->error() != 0 ? system_reason(problem->error()) : problem->line();
      writer_.reset();
      file_.reset();
      say(stopped_unwritten(name, path, reason));
      link_.stop_others(kClusterFailure, Clock::duration::zero());
      return kClusterFailure;
    }
    const std::string line = stopped(name, path, standing_on_disk());
    if (by_handler) {
      // The handler removed the lock's name; a write of the writer's that it overtook may still
      // have its name. The writer writes nothing more.
      file_->remove_unfinished();
    } else {
      writer_.reset();
      file_.reset();
    }
    say(line);
    link_.stop_others(stopped_status(signal), Clock::duration::zero());  // the job is being ended
    end_by_signal(signal);
  }

  void take(const Received& message) {
    if (message.from <= 0 || message.from >= link_.size()) return;
    RankState& rank = ranks_[static_cast<std::size_t>(message.from)];
    rank.heard = Clock::now();
    if (message.tag == Tag::kHello && !rank.place) {
      // A hello that is not one of ours is a rank on a machine of its own, with one thread.
      rank.place = place_from(message.words)
                       .value_or(RankPlace{"rank " + std::to_string(message.from), {}, {}});
    }
    if (message.tag == Tag::kStopping && !message.words.empty() && stopped_rank_signal_ == 0) {
      const std::int64_t signal = message.words[0];
      stopped_rank_signal_ = signal == SIGINT ? SIGINT : SIGTERM;
    }
    if (message.tag == Tag::kCount) {
      if (const std::optional<PartCount> count = count_from(message.words, options_.n)) {
        add(message.from, *count);
      }
    }
  }

  void add(int from, const PartCount& count) {
    // Only a part handed to that rank and not yet counted: a duplicate or stray count is
    // never added twice.
    if (ranks_[static_cast<std::size_t>(from)].parts.erase(count.sequence) == 0) return;
    ledger_.add(count, run_seconds());
    last_added_ = Clock::now();
    changed_ = true;
  }

  void hand_out(PartWorker& worker) {
    for (int rank = 0; rank < link_.size(); ++rank) {
      RankState& state = ranks_[static_cast<std::size_t>(rank)];
      // Rank 0's own worker says what it still holds, leaving out parts it dropped as called
      // off. Other ranks hold what they have not sent back, called off or not; no part is
      // handed out once a solution is known anyway.
      std::size_t held = rank == 0 ? worker.parts_held() : state.parts.size();
      while (held < kPartsPerRank) {
        std::optional<Part> part = ledger_.next_part();
        if (!part) return;
        state.parts.insert(part->sequence);
        if (rank == 0) {
          worker.give(std::move(*part));
        } else {
          link_.send(rank, Tag::kPart, part_words(*part));
        }
        ++held;
      }
    }
  }

  const ClusterOptions& options_;
  const VectorCap cap_;
  const Heartbeat heartbeat_;
  MpiLink& link_;
  std::optional<CheckpointFile> file_;
  std::optional<CheckpointWriter> writer_;  // with file_, and destroyed before it
  const Checkpoint start_;
  const bool resumed_;
  PartLedger ledger_;
  std::vector<RankState> ranks_;
  std::optional<PartWorker> worker_;  // rank 0's own counting, once every rank is heard
  bool changed_ = true;               // counts added since the ready text was made
  std::string ready_text_;
  std::uint32_t ready_generation_ = 0;
  bool failing_ = false;  // the writes fail, and that was said
  std::uint64_t written_when_failed_ = 0;
  int stopped_rank_signal_ = 0;  // a rank's stop signal, which rank 0 did not get
  const Clock::time_point started_ = Clock::now();
  Clock::time_point last_added_ = started_;
  Clock::time_point beaten_ = started_;  // the last heartbeat sent
};

}  // namespace

int coordinate(const ClusterOptions& options, const KernelSetting& setting, MpiLink& link) {
  if (setting.ignored) say(std::string(kProgramPrefix) + *setting.ignored);
  const auto refuse = [&link, &options](const std::string& problem) {
    say(problem);
    link.stop_others(kClusterFailure, Heartbeat(options.silence_limit).silence_limit);
    return kClusterFailure;
  };
  Checkpoint start{options.n, 0, {}, std::nullopt};
  if (!options.checkpoint)
    return Coordinator(options, setting.cap, link, std::nullopt, start, false).run();

  Expected<CheckpointFile> opened = CheckpointFile::open(*options.checkpoint);
  if (!opened) return refuse(opened.problem().line());
  CheckpointFile& file = *opened;
  const Expected<std::optional<std::string>> text = file.read();
  if (!text) return refuse(text.problem().line());
  const std::optional<std::string>& contents = *text;
  if (contents) {
    const Expected<Checkpoint> read =
        read_checkpoint(*contents, options.n, printable(*options.checkpoint));
    if (!read) return refuse(read.problem().line());
    start = *read;
    // A finished search needs nothing written, nor the lock: its answer is given even from
    // storage this job may only read. What a killed job left beside it goes, where it can.
    if (start.answer) {
      file.tidy();
      link.stop_others(kClusterDone, Heartbeat(options.silence_limit).silence_limit);
      return write_report(start);
    }
  }
  if (std::optional<Problem> problem = file.claim()) return refuse(problem->line());
  return Coordinator(options, setting.cap, link, std::move(file), start, contents.has_value())
      .run();
}
