#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "checkpoint.h"
#include "checkpoint_file.h"
#include "checkpoint_writer.h"
#include "command_line.h"
#include "count_estimate.h"
#include "ending.h"
#include "heartbeat.h"
#include "job_clock.h"
#include "kernel_setting.h"
#include "link.h"
#include "machine_share.h"
#include "part_ledger.h"
#include "part_worker.h"

// Rank 0: reads the checkpoint, hands out the parts, counts some itself, adds them up in search
// order, checkpoints, shows progress, and writes the report. The only rank that writes the
// report (to report) and the lines of standard error (to lines); it says first that
// QUEENS_MAX_ISA was ignored, when it was. The ranks come through the link and the time through
// the clock, so that the unit tests can play the other ranks and the passing of time.
class Coordinator {
 public:
  // Each of these is kept by reference, and must outlive the coordinator.
  Coordinator(const ClusterOptions& options, const KernelSetting& setting, Link& link,
              JobClock& clock, std::ostream& report, std::ostream& lines);
  Coordinator(const Coordinator&) = delete;
  Coordinator& operator=(const Coordinator&) = delete;

  // The job, up to its ending. The coordinator's objects live on until it is destroyed: an
  // ending by a signal or of the whole job is carried out before that, with the checkpoint's
  // folder still held and its writer as it stands.
  Ending run();

 private:
  // What rank 0 knows of each rank.
  struct RankState {
    int threads = 0;
    std::optional<RankPlace> place;  // from its hello
    std::set<std::int64_t> parts;    // handed out, not yet counted
    JobClock::TimePoint heard;
  };

  // The steps of a run, in order. Each returns the job's ending when the job ends there.
  std::optional<Ending> open_checkpoint();         // refused, or already finished
  std::optional<Ending> write_first_checkpoint();  // before anything is counted
  std::optional<Ending> take_messages();           // a stop, or a rank lost
  std::optional<Ending> add_counts();              // too many visits, or the folder gone
  void call_off_after_solution();
  void hand_out(PartWorker& worker);
  void beat();
  std::optional<Ending> find_silent_rank();
  void offer_checkpoint_when_due();
  void show_progress_when_due();
  Ending finish();

  // How the job ends: on a problem, which is said; by a stop signal; for a rank gone.
  Ending fail(const std::string& line);
  Ending stop(int signal);
  Ending lose(const std::string& line);

  int write_report(const Checkpoint& finished);
  void say(const std::string& line);
  std::int64_t counted_milliseconds(JobClock::TimePoint at) const;
  double run_seconds() const;
  void make_ready();
  std::optional<std::string> take_first_solution();
  std::string share_of_work(WideCount visits_this_run);
  void tell_against_the_estimate();
  std::optional<Ending> look_at_writes();
  std::string lost_since_written() const;
  std::optional<Problem> written();
  bool everyone_heard() const;
  void start_counting();
  std::string standing_on_disk() const;
  void take(const Received& message);
  void add(int from, const PartCount& count);

  const ClusterOptions& options_;
  const KernelSetting& setting_;
  Link& link_;
  JobClock& clock_;
  std::ostream& report_;
  std::ostream& lines_;
  const Heartbeat heartbeat_;
  std::optional<CheckpointFile> file_;
  std::optional<CheckpointWriter> writer_;  // with file_, and destroyed before it
  Checkpoint start_;
  bool resumed_ = false;              // start_ comes from a checkpoint file, part-way through
  std::optional<PartLedger> ledger_;  // once start_ is known
  std::vector<RankState> ranks_;
  std::optional<PartWorker> worker_;  // rank 0's own counting, once every rank is heard
  bool changed_ = true;               // counts added since the ready text was made
  std::string ready_text_;
  std::uint32_t ready_generation_ = 0;
  bool failing_ = false;  // the writes fail, and that was said
  std::uint64_t written_when_failed_ = 0;
  int stopped_rank_signal_ = 0;  // a rank's stop signal, which rank 0 did not get
  std::optional<std::int64_t> called_off_;
  JobClock::TimePoint started_;
  JobClock::TimePoint last_added_;
  JobClock::TimePoint beaten_;        // the last heartbeat sent
  JobClock::TimePoint checkpointed_;  // the last periodic offer to the writer
  JobClock::TimePoint progress_;      // the last progress line
  WideCount moves_at_progress_ = 0;
  std::optional<CountEstimate> estimate_;  // of a count given its first solution
  WideCount moves_at_start_ = 0;           // of this run, for its rate
  WideCount visits_at_start_ = 0;
};
