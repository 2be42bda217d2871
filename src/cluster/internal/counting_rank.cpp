#include "counting_rank.h"

#include <chrono>
#include <optional>
#include <string>

#include "bounded_exit.h"
#include "cluster_texts.h"
#include "exit_status.h"
#include "heartbeat.h"
#include "machine_share.h"
#include "part_worker.h"
#include "stop_signals.h"

namespace {

// Ranks leave MPI_Init_thread moments apart, and Open MPI's TCP transport (4.1) can crash a rank
// still inside it that a message reaches (seen under srun's PMIx, about one start in a hundred).
// Rank 0 writes to a rank only once it has heard from it, so a rank's first word, this long
// after its own start, is the job's first message either way.
constexpr auto kFirstWordAfter = std::chrono::milliseconds(200);

// Rank 0 is gone, as the line says: nobody will add up what this rank counts.
Ending leave(std::ostream& lines, const std::string& line) {
  lines << line << "\n" << std::flush;
  return Ending::whole_job(kClusterFailure);
}

}  // namespace

Ending count_parts(const ClusterOptions& options, VectorCap cap, Link& link, JobClock& clock,
                   std::ostream& lines) {
  const Heartbeat heartbeat(options.silence_limit);
  // Rank 0 says how many threads to count with, once it knows where every rank runs.
  std::optional<PartWorker> worker;
  clock.sleep(kFirstWordAfter);
  link.send(0, Tag::kHello, place_words(this_rank_place()));
  JobClock::TimePoint heard = clock.now();
  JobClock::TimePoint beat = clock.now();
  std::optional<JobClock::TimePoint> stopping_since;
  for (;;) {
    // A stop signal: rank 0 writes the checkpoint, on its own signal or on this rank's word,
    // and then tells the ranks to end. Until then this rank stays, counting nothing (its counts
    // in flight are lost either way): a rank that ended first would have its launcher kill the
    // others, rank 0 among them, before it has left nothing beside the checkpoint.
    if (const int signal = stop_signal(); signal != 0) {
      if (!stopping_since) {
        link.send(0, Tag::kStopping, {signal});
        if (worker) worker->call_off_after(-1);
        stopping_since = clock.now();
      } else if (clock.now() - *stopping_since > kLeaveWithin) {
        return Ending::by_signal(signal);  // rank 0 never answered
      }
    }
    while (std::optional<Received> message = link.receive()) {
      if (message->from != 0) continue;
      heard = clock.now();
      if (message->tag == Tag::kStop && !message->words.empty()) {
        link.send(0, Tag::kBye, {});
        return Ending::status(static_cast<int>(message->words[0]));
      }
      if (message->tag == Tag::kThreads && !message->words.empty() && !worker) {
        const auto threads = static_cast<int>(
            std::min<std::int64_t>(std::max<std::int64_t>(message->words[0], 1), kMostThreads));
        worker.emplace(options.n, SearchOptions{threads, fastest_kernel(cap)});
        if (stopping_since) worker->call_off_after(-1);
      }
      if (message->tag == Tag::kPart && worker && !stopping_since) {
        if (std::optional<Part> part = part_from(message->words, options.n)) {
          worker->give(std::move(*part));
        }
      }
      if (message->tag == Tag::kCallOff && !message->words.empty() && worker) {
        worker->call_off_after(message->words[0]);
      }
    }
    if (worker) {
      for (const PartCount& count : worker->take_counts()) {
        link.send(0, Tag::kCount, count_words(count, options.n));
      }
    }
    const JobClock::TimePoint now = clock.now();
    if (now - beat >= heartbeat.every) {
      link.send(0, Tag::kHeartbeat, {});
      beat = now;
    }
    // Rank 0 is gone, or out of reach: nobody will add up what this rank counts. Stopping, it
    // has ended by its signal already, as this rank does.
    if (const std::optional<Problem>& failure = link.failure()) {
      if (stopping_since) return Ending::by_signal(stop_signal());
      return leave(lines, failure->line());
    }
    if (now - heard > heartbeat.rank_zero_limit) {
      return leave(lines,
                   ending_the_job(silent_rank(
                       0, std::chrono::duration<double>(heartbeat.rank_zero_limit).count())));
    }
    clock.sleep(kLookEvery);
  }
}
