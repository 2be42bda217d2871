#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include "search_state.h"
#include "signal_erasure.h"
#include "terminal.h"
#include "threads.h"

struct ProgressTiming {
  std::chrono::milliseconds first_shown{1000};  // a search shorter than this shows nothing
  std::chrono::milliseconds look_every{100};    // the line itself changes less often
};

// While it lives, a thread of its own reads the count and the position the search publishes
// and keeps the progress line up to date; the search itself never waits for it. Its end erases
// the line.
// With no target, or when the system has no thread to give, it does nothing at all. With a
// target that erases on signals, the thread that makes it leaves the ending signals to the
// line's thread while it lives, so it must also end it.
class ProgressReporter {
 public:
  ProgressReporter(const ProgressTarget& target, std::int32_t n,
                   const std::atomic<std::int64_t>& moves = search_progress,
                   const ProgressTiming& timing = {},
                   const ThreadStarter& start_thread = try_start_thread,
                   const SearchPosition& position = search_position);
  ~ProgressReporter();
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

 private:
  void watch(ProgressTarget target, std::int32_t n, const std::atomic<std::int64_t>& moves,
             const SearchPosition& position, ProgressTiming timing);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::optional<SignalsLeftToTheLine> signals_left_;
  std::optional<std::thread> watcher_;
};
