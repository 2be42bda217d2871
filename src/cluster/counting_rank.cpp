#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "cluster_texts.h"
#include "heartbeat.h"
#include "part_worker.h"
#include "ranks.h"
#include "search_settings.h"
#include "stop_signals.h"

namespace {

// Ranks leave MPI_Init_thread moments apart, and Open MPI's TCP transport (4.1) can crash a rank
// still inside it that a message reaches (seen under srun's PMIx, about one start in a hundred).
// Rank 0 writes to a rank only once it has heard from it, so a rank's first word, this long
// after its own start, is the job's first message either way.
constexpr auto kFirstWordAfter = std::chrono::milliseconds(200);

[[noreturn]] void leave(MpiLink& link, const std::string& why) {
  std::cerr << ending_the_job(why) << "\n" << std::flush;
  link.abort_job(2);
}

}  // namespace

int count_parts(const ClusterOptions& options, MpiLink& link) {
  using Clock = std::chrono::steady_clock;
  const Heartbeat heartbeat(options.silence_limit);
  const int threads = usable_processors();
  PartWorker worker(options.n, search_settings(threads));
  std::this_thread::sleep_for(kFirstWordAfter);
  link.send(0, Tag::kHello, {threads});
  Clock::time_point heard = Clock::now();
  Clock::time_point beat = Clock::now();
  for (;;) {
    // Rank 0 writes the checkpoint on the same signal; this rank's counts in flight are lost
    // either way.
    if (const int signal = stop_signal(); signal != 0) end_by_signal(signal);
    while (std::optional<Received> message = link.receive()) {
      if (message->from != 0) continue;
      heard = Clock::now();
      if (message->tag == Tag::kStop && !message->words.empty()) {
        link.send(0, Tag::kBye, {});
        return static_cast<int>(message->words[0]);
      }
      if (message->tag == Tag::kPart) {
        if (std::optional<Part> part = part_from(message->words, options.n)) {
          worker.give(std::move(*part));
        }
      }
      if (message->tag == Tag::kCallOff && !message->words.empty()) {
        worker.call_off_after(message->words[0]);
      }
    }
    for (const PartCount& count : worker.take_counts()) {
      link.send(0, Tag::kCount, count_words(count, options.n));
    }
    const Clock::time_point now = Clock::now();
    if (now - beat >= heartbeat.every) {
      link.send(0, Tag::kHeartbeat, {});
      beat = now;
    }
    // Rank 0 is gone, or out of reach: nobody will add up what this rank counts.
    if (const std::optional<LinkFailure>& failure = link.failure()) {
      leave(link, failure->why());
    }
    if (now - heard > heartbeat.rank_zero_limit) {
      leave(link, silent_rank(0, std::chrono::duration<double>(heartbeat.rank_zero_limit).count()));
    }
    std::this_thread::sleep_for(kLookEvery);
  }
}
