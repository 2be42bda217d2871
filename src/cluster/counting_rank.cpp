#include <chrono>
#include <thread>

#include "heartbeat.h"
#include "part_worker.h"
#include "ranks.h"
#include "search_settings.h"
#include "stop_signals.h"

int count_parts(const ClusterOptions& options, MpiLink& link) {
  using Clock = std::chrono::steady_clock;
  const Heartbeat heartbeat(options.silence_limit);
  const int threads = usable_processors();
  PartWorker worker(options.n, search_settings(threads));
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
    if (link.failure() || now - heard > heartbeat.silence_limit) link.abort_job(2);
    std::this_thread::sleep_for(kLookEvery);
  }
}
