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
#include "heartbeat.h"
#include "part_worker.h"
#include "printable.h"
#include "progress_log.h"
#include "ranks.h"
#include "search_settings.h"
#include "solution_report.h"
#include "stop_checkpoint.h"
#include "stop_signals.h"

namespace {

using Clock = std::chrono::steady_clock;

// Statuses besides a stop signal's: the answer written; bad input or lost output; a search that
// ended without a solution, which a correct engine never does.
constexpr int kDone = 0;
constexpr int kFailure = 2;
constexpr int kInternalError = 3;

// Messages go to standard error, which leaves standard output to the report.
void say(const std::string& line) { std::cerr << line << "\n" << std::flush; }

// The report on standard output; a failure to write it is a failed run.
int write_report(const Checkpoint& finished) {
  // The caller must pass a checkpoint that has an answer, since an empty optional must not be
  // dereferenced.
  const Checkpoint::Answer& answer = *finished.answer;
  write_solution_report(std::cout, finished.n, answer.columns, answer.moves);
  // Buffered output may fail only when it is flushed, as on a full disk, so the stream is tested
  // after this.
  std::cout.flush();
  if (!std::cout.fail()) return kDone;
  say(std::string(kProgramPrefix) + "could not write to standard output");
  return kFailure;
}

// What rank 0 knows of each rank.
struct RankState {
  // Stays 0 until the rank's kHello arrives, so an early progress line may show fewer threads than
  // the job has.
  int threads = 0;
  std::set<std::int64_t> parts;  // handed out, not yet counted
  Clock::time_point heard;
};

class Coordinator {
 public:
  Coordinator(const ClusterOptions& options, MpiLink& link, std::optional<CheckpointFile> file,
              const Checkpoint& start, std::string on_disk)
      : options_(options),
        heartbeat_(options.silence_limit),
        link_(link),
        file_(std::move(file)),
        ledger_(start, link.size()),
        ranks_(static_cast<std::size_t>(link.size())) {
    if (!file_) return;
    writer_.emplace(*file_, std::move(on_disk));
    // A new checkpoint is written as the search starts, with the rest of the job waiting on
    // nothing but rank 0's heartbeats; a place that can't take it is said within moments.
    writer_->offer(checkpoint_text(start));
  }

  int run() {
    if (file_) file_->arm_for_stop();
    const int threads = usable_processors();
    PartWorker worker(options_.n, search_settings(threads));
    ranks_[0].threads = threads;
    for (RankState& rank : ranks_) rank.heard = started_;
    Clock::time_point progress = started_;
    Clock::time_point checkpointed = started_;
    WideCount moves_at_progress = ledger_.moves_so_far();
    std::optional<std::int64_t> called_off;
    for (;;) {
      if (const int signal = stop_signal(); signal != 0) stop(signal);
      while (std::optional<Received> message = link_.receive()) take(*message);
      if (const std::optional<LinkFailure>& failure = link_.failure()) {
        lose(failure->why());
      }
      for (const PartCount& count : worker.take_counts()) add(0, count);
      // The checkpoint on disk and the one kept for a stop signal stay the last that fit.
      if (ledger_.overflowed()) {
        return fail(std::string(kProgramPrefix) +
                    "the row visits for N = " + std::to_string(options_.n) +
                    ", times N + 1, passed 128 bits: too many to count moves for");
      }
      if (changed_) {
        offer_stop_checkpoint(checkpoint_text(ledger_.checkpoint()));
        changed_ = false;
      }
      if (std::optional<CheckpointFile::Problem> problem = write_failed()) {
        return fail(problem->what);
      }
      if (ledger_.first_solution_part() != called_off) {
        called_off = ledger_.first_solution_part();
        worker.call_off_after(*called_off);
        for (int rank = 1; rank < link_.size(); ++rank) {
          if (link_.heard_from(rank)) link_.send(rank, Tag::kCallOff, {*called_off});
        }
      }
      if (ledger_.done()) break;
      hand_out(worker);

      beat();
      const Clock::time_point now = Clock::now();
      for (int rank = 1; rank < link_.size(); ++rank) {
        if (now - ranks_[static_cast<std::size_t>(rank)].heard <= heartbeat_.silence_limit) {
          continue;
        }
        lose(silent_rank(rank, options_.silence_limit));
      }
      if (writer_ && now - checkpointed >= seconds(options_.checkpoint_every)) {
        writer_->offer(checkpoint_text(ledger_.checkpoint()));
        checkpointed = now;
      }
      if (now - progress >= seconds(options_.progress_every)) {
        const WideCount moves = ledger_.moves_so_far();
        const std::chrono::duration<double> interval = now - progress;
        const double rate = static_cast<double>(moves - moves_at_progress) / interval.count();
        int all_threads = 0;
        for (const RankState& rank : ranks_) all_threads += rank.threads;
        std::cerr << progress_log_line(
                         options_.n, moves,
                         std::chrono::duration_cast<std::chrono::seconds>(now - started_), rate,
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
      say(std::string(kProgramPrefix) + "internal error: the search for N = " +
          std::to_string(options_.n) + " ended without a solution");
      link_.stop_others(kInternalError, heartbeat_.silence_limit);
      return kInternalError;
    }
    // The answer's checkpoint is on disk before the answer is written, since writing it may end
    // the process (SIGPIPE); the answer is written even when its checkpoint could not be, and
    // the failure said after it.
    if (writer_) writer_->offer(checkpoint_text(ledger_.checkpoint()));
    const std::optional<CheckpointFile::Problem> problem = written();
    link_.stop_others(kDone, heartbeat_.silence_limit);
    const int status = write_report(ledger_.checkpoint());
    if (!problem) return status;
    say(problem->what);
    return kFailure;
  }

 private:
  // Turns the options' fractional seconds into whole clock ticks, dropping any remainder: 0.25 is
  // 250,000,000 ticks of a nanosecond clock.
  static Clock::duration seconds(double count) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(count));
  }

  // Counts this run only. After a resume it begins at zero again, so the target length of a part
  // starts small again too.
  double run_seconds() const {
    return std::chrono::duration<double>(Clock::now() - started_).count();
  }

  int fail(const std::string& problem) {
    say(problem);
    link_.stop_others(kFailure, heartbeat_.silence_limit);
    return kFailure;
  }

  // A checkpoint write that failed since the last look, without waiting.
  std::optional<CheckpointFile::Problem> write_failed() {
    return writer_ ? writer_->take_problem() : std::nullopt;
  }

  // Waits for every checkpoint offered to be written, slow storage as it may be, while the ranks
  // keep hearing from rank 0; the problem of one that failed.
  std::optional<CheckpointFile::Problem> written() {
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

  // A rank is gone: the job ends with where the search stands on disk.
  [[noreturn]] void lose(const std::string& why) {
    say(ending_the_job(why));
    if (writer_) writer_->offer(checkpoint_text(ledger_.checkpoint()));
    if (std::optional<CheckpointFile::Problem> problem = written()) say(problem->what);
    link_.abort_job(kFailure);
  }

  // A stop signal: its handler wrote the checkpoint already, unless it could not.
  [[noreturn]] void stop(int signal) {
    if (writer_ && stop_checkpoint_result() != StopCheckpoint::kWritten) {
      writer_->offer(checkpoint_text(ledger_.checkpoint()));
    }
    if (std::optional<CheckpointFile::Problem> problem = written()) say(problem->what);
    link_.stop_others(128 + signal, Clock::duration::zero());  // the job is being ended
    // Nothing is left beside the checkpoint.
    writer_.reset();
    file_.reset();
    end_by_signal(signal);
  }
  void take(const Received& message) {
    // Keeps the index into ranks_ in range, and leaves out rank 0, whose counts don't travel as
    // messages.
    if (message.from <= 0 || message.from >= link_.size()) return;
    RankState& rank = ranks_[static_cast<std::size_t>(message.from)];
    // Any message is a sign of life, whatever its tag.
    rank.heard = Clock::now();
    if (message.tag == Tag::kHello && !message.words.empty()) {
      rank.threads = static_cast<int>(message.words[0]);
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
    // The erase above also upholds the ledger's precondition that the sequence is one it has
    // handed out and not yet had back.
    ledger_.add(count, run_seconds());
    changed_ = true;
  }

  void hand_out(PartWorker& worker) {
    for (int rank = 0; rank < link_.size(); ++rank) {
      if (rank != 0 && !link_.heard_from(rank)) continue;  // its hello opens the way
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
  const Heartbeat heartbeat_;
  MpiLink& link_;
  std::optional<CheckpointFile> file_;
  std::optional<CheckpointWriter> writer_;  // with file_, and destroyed before it
  PartLedger ledger_;
  std::vector<RankState> ranks_;
  bool changed_ = true;  // counts added since the text for a stop signal was made
  const Clock::time_point started_ = Clock::now();
  Clock::time_point beaten_ = started_;  // the last heartbeat sent
};

}  // namespace

int coordinate(const ClusterOptions& options, MpiLink& link) {
  if (const char* unknown = unknown_vector_cap()) {
    say(std::string(kProgramPrefix) + "ignoring QUEENS_MAX_ISA=" + printable(unknown) +
        " (expected " + vector_cap_names() + ")");
  }
  const auto refuse = [&link, &options](const std::string& problem) {
    say(problem);
    link.stop_others(kFailure, Heartbeat(options.silence_limit).silence_limit);
    return kFailure;
  };
  Checkpoint start{options.n, 0, {}, std::nullopt};
  if (!options.checkpoint) return Coordinator(options, link, std::nullopt, start, "").run();

  std::variant<CheckpointFile, CheckpointFile::Problem> opened =
      CheckpointFile::open(*options.checkpoint);
  if (auto* problem = std::get_if<CheckpointFile::Problem>(&opened)) return refuse(problem->what);
  CheckpointFile& file = std::get<CheckpointFile>(opened);
  std::variant<std::optional<std::string>, CheckpointFile::Problem> text = file.read();
  if (auto* problem = std::get_if<CheckpointFile::Problem>(&text)) return refuse(problem->what);
  const std::optional<std::string>& contents = std::get<0>(text);
  if (contents) {
    std::variant<Checkpoint, CheckpointProblem> read = read_checkpoint(*contents, options.n);
    if (auto* problem = std::get_if<CheckpointProblem>(&read)) {
      return refuse(std::string(kProgramPrefix) + "checkpoint " + printable(*options.checkpoint) +
                    " " + problem->what);
    }
    start = std::get<Checkpoint>(read);
    // A finished search needs nothing written, nor the lock: its answer is given even from
    // storage this job may only read.
    if (start.answer) {
      link.stop_others(kDone, Heartbeat(options.silence_limit).silence_limit);
      return write_report(start);
    }
  }
  if (std::optional<CheckpointFile::Problem> problem = file.claim()) return refuse(problem->what);
  return Coordinator(options, link, std::move(file), start, contents.value_or("")).run();
}
