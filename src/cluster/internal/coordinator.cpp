#include "coordinator.h"

#include <algorithm>
#include <chrono>

#include "cluster_texts.h"
#include "common_texts.h"
#include "exit_status.h"
#include "first_solution.h"
#include "printable.h"
#include "progress_log.h"
#include "progress_text.h"
#include "solution_report.h"
#include "stop_checkpoint.h"
#include "stop_signals.h"

namespace {

JobClock::Duration seconds(double count) {
  return std::chrono::duration_cast<JobClock::Duration>(std::chrono::duration<double>(count));
}

}  // namespace

Coordinator::Coordinator(const ClusterOptions& options, const KernelSetting& setting, Link& link,
                         JobClock& clock, std::ostream& report, std::ostream& lines)
    : options_(options),
      setting_(setting),
      link_(link),
      clock_(clock),
      report_(report),
      lines_(lines),
      heartbeat_(options.silence_limit),
      start_{options.n, 0, {}, std::nullopt},
      ranks_(static_cast<std::size_t>(link.size())),
      started_(clock.now()),
      last_added_(started_),
      beaten_(started_),
      checkpointed_(started_),
      progress_(started_) {}

Ending Coordinator::run() {
  if (setting_.ignored) say(line(*setting_.ignored));
  if (std::optional<Ending> ending = open_checkpoint()) return *ending;
  for (RankState& rank : ranks_) rank.heard = started_;
  ranks_[0].place = this_rank_place();
  if (std::optional<Ending> ending = write_first_checkpoint()) return *ending;
  moves_at_progress_ = ledger_->moves_so_far();
  moves_at_start_ = moves_at_progress_;
  visits_at_start_ = start_.visits;
  for (;;) {
    if (std::optional<Ending> ending = take_messages()) return *ending;
    if (std::optional<Ending> ending = add_counts()) return *ending;
    call_off_after_solution();
    if (ledger_->done()) return finish();
    if (worker_) hand_out(*worker_);
    beat();
    if (std::optional<Ending> ending = find_silent_rank()) return *ending;
    offer_checkpoint_when_due();
    show_progress_when_due();
    clock_.sleep(kLookEvery);
  }
}

// The checkpoint read, when there is one: the search resumes from it, or, finished, gives its
// answer at once. It needs nothing written then, nor the lock: the answer is given even from
// storage this job may only read. What a killed job left beside it goes, where it can.
std::optional<Ending> Coordinator::open_checkpoint() {
  if (!options_.checkpoint) {
    ledger_.emplace(start_, link_.size());
    return std::nullopt;
  }
  Expected<CheckpointFile> opened = CheckpointFile::open(*options_.checkpoint);
  if (!opened) return fail(opened.problem().line());
  file_.emplace(std::move(*opened));
  const Expected<std::optional<std::string>> text = file_->read();
  if (!text) return fail(text.problem().line());
  if (*text) {
    const Expected<Checkpoint> read =
        read_checkpoint(**text, options_.n, printable(*options_.checkpoint));
    if (!read) return fail(read.problem().line());
    start_ = *read;
    resumed_ = true;
    if (std::optional<std::string> problem = take_first_solution()) return fail(*problem);
    if (start_.answer) {
      file_->tidy();
      link_.stop_others(kClusterDone, heartbeat_.silence_limit);
      return Ending::status(write_report(start_));
    }
  }
  if (!*text) {
    if (std::optional<std::string> problem = take_first_solution()) return fail(*problem);
  }
  if (std::optional<Problem> problem = file_->claim()) return fail(problem->line());
  if (start_.first_solution) {
    estimate_.emplace(options_.n, *start_.first_solution,
                      std::max(processor_count(this_rank_place().own), 1));
  }
  ledger_.emplace(start_, link_.size());
  return std::nullopt;
}

// The first solution given on the command line beside the checkpoint's start, read into it to be
// kept from now on: the line that refuses it, when it is no first solution of the board or can't
// be this count's.
std::optional<std::string> Coordinator::take_first_solution() {
  if (!options_.first_solution) return std::nullopt;
  auto read = read_first_solution(*options_.first_solution, options_.n);
  if (const auto* problem = std::get_if<std::string>(&read)) return line(*problem);
  const auto& given = std::get<std::vector<Column>>(read);
  if (std::optional<std::string> problem =
          against_checkpoint(given, start_, printable(*options_.checkpoint))) {
    return line(*problem);
  }
  start_.first_solution = given;
  return std::nullopt;
}

// The checkpoint is written once before anything is counted, with the rest of the job waiting on
// nothing but rank 0's heartbeats: a place that can't hold it (no room, no permission) is said
// now, not at the first periodic write.
std::optional<Ending> Coordinator::write_first_checkpoint() {
  if (!file_) return std::nullopt;
  file_->arm_for_stop();
  write_checkpoint_on_continue();
  writer_.emplace(*file_);
  make_ready();
  writer_->offer(ready_text_, ready_generation_);
  if (std::optional<Problem> problem = written()) return fail(problem->line());
  if (resumed_) {
    say(resuming(printable(*options_.checkpoint), standing(start_.visits, start_.position)));
  }
  return std::nullopt;
}

std::optional<Ending> Coordinator::take_messages() {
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
  if (const std::optional<Problem>& failure = link_.failure()) return lose(failure->line());
  return std::nullopt;
}

std::optional<Ending> Coordinator::add_counts() {
  if (!worker_ && everyone_heard()) start_counting();
  if (worker_) {
    for (const PartCount& count : worker_->take_counts()) add(0, count);
  }
  // The checkpoint on disk and the one kept for a stop signal stay the last that fit.
  if (ledger_->overflowed()) {
    return fail(visits_overflow(options_.n));
  }
  if (changed_) make_ready();
  return look_at_writes();
}

// Once a part holds a solution, the parts after it are not needed.
void Coordinator::call_off_after_solution() {
  if (!worker_ || ledger_->first_solution_part() == called_off_) return;
  called_off_ = ledger_->first_solution_part();
  worker_->call_off_after(*called_off_);
  for (int rank = 1; rank < link_.size(); ++rank) {
    if (link_.heard_from(rank)) link_.send(rank, Tag::kCallOff, {*called_off_});
  }
}

void Coordinator::hand_out(PartWorker& worker) {
  for (int rank = 0; rank < link_.size(); ++rank) {
    RankState& state = ranks_[static_cast<std::size_t>(rank)];
    // Rank 0's own worker says what it still holds, leaving out parts it dropped as called
    // off. Other ranks hold what they have not sent back, called off or not; no part is
    // handed out once a solution is known anyway.
    std::size_t held = rank == 0 ? worker.parts_held() : state.parts.size();
    while (held < kPartsPerRank) {
      std::optional<Part> part = ledger_->next_part();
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

// A heartbeat to every rank, when one is due.
void Coordinator::beat() {
  const JobClock::TimePoint now = clock_.now();
  if (now - beaten_ < heartbeat_.every) return;
  for (int rank = 1; rank < link_.size(); ++rank) {
    if (link_.heard_from(rank)) link_.send(rank, Tag::kHeartbeat, {});
  }
  beaten_ = now;
}

std::optional<Ending> Coordinator::find_silent_rank() {
  const JobClock::TimePoint now = clock_.now();
  for (int rank = 1; rank < link_.size(); ++rank) {
    if (now - ranks_[static_cast<std::size_t>(rank)].heard > heartbeat_.silence_limit) {
      return lose(ending_the_job(silent_rank(rank, options_.silence_limit)));
    }
  }
  return std::nullopt;
}

void Coordinator::offer_checkpoint_when_due() {
  const JobClock::TimePoint now = clock_.now();
  if (!writer_ || now - checkpointed_ < seconds(options_.checkpoint_every)) return;
  writer_->offer(ready_text_, ready_generation_);
  checkpointed_ = now;
}

void Coordinator::show_progress_when_due() {
  const JobClock::TimePoint now = clock_.now();
  if (now - progress_ < seconds(options_.progress_every)) return;
  const WideCount moves = ledger_->moves_so_far();
  const std::chrono::duration<double> interval = now - progress_;
  const double rate = static_cast<double>(moves - moves_at_progress_) / interval.count();
  int all_threads = 0;
  for (const RankState& rank : ranks_) all_threads += rank.threads;
  const Checkpoint standing = ledger_->checkpoint();
  lines_ << progress_log_line(options_.n, moves,
                              std::chrono::seconds(counted_milliseconds(now) / 1000), rate,
                              link_.size(), all_threads, standing.position,
                              share_of_work(standing.visits - visits_at_start_))
         << std::flush;
  progress_ = now;
  moves_at_progress_ = moves;
}

// Every part is counted up to the first solution. The answer's checkpoint is on disk before the
// answer is written, since writing it may end the process (SIGPIPE); the answer is written even
// when its checkpoint could not be, and the failure said after it.
Ending Coordinator::finish() {
  if (ledger_->no_solution() && ledger_->resumed()) {
    return fail(checkpoint_untrue(printable(*options_.checkpoint)));
  }
  if (ledger_->no_solution()) {
    say(internal_error(options_.n));
    link_.stop_others(kClusterInternalError, heartbeat_.silence_limit);
    return Ending::status(kClusterInternalError);
  }
  if (writer_) writer_->offer(ready_text_, ready_generation_);
  const std::optional<Problem> problem = written();
  link_.stop_others(kClusterDone, heartbeat_.silence_limit);
  const int status = write_report(ledger_->checkpoint());
  if (estimate_) tell_against_the_estimate();
  if (!problem) return Ending::status(status);
  say(problem->line());
  return Ending::status(kClusterFailure);
}

Ending Coordinator::fail(const std::string& line) {
  say(line);
  link_.stop_others(kClusterFailure, heartbeat_.silence_limit);
  return Ending::status(kClusterFailure);
}

// A stop signal: its handler wrote the checkpoint already, unless it could not. The job ends by
// that signal, with nothing left beside the checkpoint before any rank ends (a launcher kills
// the others as soon as one has); or, when the checkpoint could not be written, with status 2.
Ending Coordinator::stop(int signal) {
  const std::string name = signal_name(signal);
  if (!writer_) {
    say(stopped_without_checkpoint(name));
    link_.stop_others(stopped_status(signal), JobClock::Duration::zero());
    return Ending::by_signal(signal);
  }
  // A handler writing on another thread finishes first.
  while (stop_checkpoint_begun() && stop_checkpoint_result() == StopCheckpoint::kNotWritten) {
    clock_.sleep(std::chrono::milliseconds(1));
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
    link_.stop_others(kClusterFailure, JobClock::Duration::zero());
    return Ending::status(kClusterFailure);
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
  link_.stop_others(stopped_status(signal), JobClock::Duration::zero());  // the job is being ended
  return Ending::by_signal(signal);
}

// A rank is gone, as the line says: the job ends with where the search stands on disk.
Ending Coordinator::lose(const std::string& line) {
  say(line);
  if (writer_) {
    make_ready();
    writer_->offer(ready_text_, ready_generation_);
  }
  if (std::optional<Problem> problem = written()) say(problem->line());
  return Ending::whole_job(kClusterFailure);
}

// The report; a failure to write it is a failed run.
int Coordinator::write_report(const Checkpoint& finished) {
  const Checkpoint::Answer& answer = *finished.answer;
  write_solution_report(report_, finished.n, answer.columns, answer.moves);
  report_.flush();
  if (!report_.fail()) return kClusterDone;
  say(output_failure());
  return kClusterFailure;
}

void Coordinator::say(const std::string& line) { lines_ << line << "\n" << std::flush; }

// The job's counting time, over every run, at the given moment of this run.
std::int64_t Coordinator::counted_milliseconds(JobClock::TimePoint at) const {
  return start_.milliseconds +
         std::chrono::duration_cast<std::chrono::milliseconds>(at - started_).count();
}

double Coordinator::run_seconds() const {
  return std::chrono::duration<double>(clock_.now() - started_).count();
}

// The checkpoint as it stands, kept ready for a signal's handler and offered to the writer: its
// counting time is that of the latest count added up, the last moment it holds.
void Coordinator::make_ready() {
  changed_ = false;
  if (!writer_) return;
  Checkpoint checkpoint = ledger_->checkpoint();
  checkpoint.milliseconds = counted_milliseconds(last_added_);
  checkpoint.first_solution = start_.first_solution;
  ready_text_ = checkpoint_text(checkpoint);
  ready_generation_ = offer_stop_checkpoint(ready_text_);
}

// What the writes since the last look found, without waiting: a folder moved is said; a write
// that failed is said once until one succeeds again, the job counting on, unless the folder is
// gone, which ends the job.
std::optional<Ending> Coordinator::look_at_writes() {
  if (!writer_) return std::nullopt;
  for (const std::string& notice : writer_->take_notices()) say(notice);
  if (std::optional<Problem> problem = writer_->take_problem()) {
    if (file_->folder_removed()) return fail(folder_gone(problem->line(), lost_since_written()));
    if (!failing_) say(counting_on(problem->line(), options_.checkpoint_every));
    failing_ = true;
    written_when_failed_ = writer_->written();
  } else if (failing_ && writer_->written() > written_when_failed_) {
    failing_ = false;
  }
  return std::nullopt;
}

// The counting since the checkpoint last written, which a job that cannot write loses.
std::string Coordinator::lost_since_written() const {
  const Expected<Checkpoint> last =
      read_checkpoint(writer_->last_written(), options_.n, *options_.checkpoint);
  const std::int64_t since = last ? last->milliseconds : start_.milliseconds;
  return clock_time(std::chrono::seconds((counted_milliseconds(clock_.now()) - since) / 1000));
}

// Waits for every checkpoint offered to be written, slow storage as it may be, while the ranks
// keep hearing from rank 0; the problem of one that failed.
std::optional<Problem> Coordinator::written() {
  if (!writer_) return std::nullopt;
  while (!writer_->idle()) {
    while (std::optional<Received> message = link_.receive()) take(*message);
    beat();
    clock_.sleep(kLookEvery);
  }
  return writer_->take_problem();
}

bool Coordinator::everyone_heard() const {
  for (int rank = 1; rank < link_.size(); ++rank) {
    if (!ranks_[static_cast<std::size_t>(rank)].place) return false;
  }
  return true;
}

// Every rank has said where it runs: each is told its threads, and the counting begins.
void Coordinator::start_counting() {
  std::vector<RankPlace> places;
  for (const RankState& rank : ranks_) places.push_back(*rank.place);
  const ThreadPlan plan = plan_threads(places, options_.threads);
  for (int rank = 0; rank < link_.size(); ++rank) {
    const int threads = plan.threads[static_cast<std::size_t>(rank)];
    ranks_[static_cast<std::size_t>(rank)].threads = threads;
    if (rank != 0) link_.send(rank, Tag::kThreads, {threads});
  }
  if (plan.bound) say(*plan.bound);
  worker_.emplace(options_.n, SearchOptions{plan.threads[0], fastest_kernel(setting_.cap)});
}

// Where the checkpoint on disk stands, as the stop's line says it.
std::string Coordinator::standing_on_disk() const {
  const Expected<std::optional<std::string>> text = file_->read();
  if (text && *text) {
    const Expected<Checkpoint> read = read_checkpoint(**text, options_.n, *options_.checkpoint);
    if (read) return standing(read->visits, read->position);
  }
  const Checkpoint ready = ledger_->checkpoint();
  return standing(ready.visits, ready.position);
}

void Coordinator::take(const Received& message) {
  if (message.from <= 0 || message.from >= link_.size()) return;
  RankState& rank = ranks_[static_cast<std::size_t>(message.from)];
  rank.heard = clock_.now();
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

void Coordinator::add(int from, const PartCount& count) {
  // Only a part handed to that rank and not yet counted: a duplicate or stray count is never
  // added twice.
  if (ranks_[static_cast<std::size_t>(from)].parts.erase(count.sequence) == 0) return;
  ledger_->add(count, run_seconds());
  last_added_ = clock_.now();
  changed_ = true;
}

// Of a count given its first solution: how far it has come, as the progress line says it, and
// the time left at this run's rate.
std::string Coordinator::share_of_work(WideCount visits_this_run) {
  if (!estimate_) return "";
  const double seconds = run_seconds();
  const double rate = seconds > 0 ? static_cast<double>(visits_this_run) / seconds : 0;
  return estimate_->progress(ledger_->checkpoint().visits, rate);
}

// After the end of a count given its first solution: its last progress line, all of it
// counted, and what it found against what it was given. The status is the count's.
void Coordinator::tell_against_the_estimate() {
  const Checkpoint finished = ledger_->checkpoint();
  const std::vector<std::string> said =
      estimate_->after_the_end(finished.visits, finished.answer->columns);
  const std::string share = estimate_->finished_progress();
  if (!share.empty()) {
    int all_threads = 0;
    for (const RankState& rank : ranks_) all_threads += rank.threads;
    const double seconds = run_seconds();
    const double rate =
        seconds > 0 ? static_cast<double>(finished.answer->moves - moves_at_start_) / seconds : 0;
    lines_ << progress_log_line(options_.n, finished.answer->moves,
                                std::chrono::seconds(counted_milliseconds(clock_.now()) / 1000),
                                rate, link_.size(), all_threads, {}, share);
  }
  for (const std::string& text : said) say(line(text));
}
