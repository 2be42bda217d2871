#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

#include "search_state.h"
#include "threads.h"

// Where a progress line may go: a terminal's stream and its width, or nowhere.
struct ProgressTarget {
  std::ostream* stream = nullptr;
  int width = 80;
};

struct ProgressTiming {
  std::chrono::milliseconds first_shown{1000};  // a search shorter than this shows nothing
  std::chrono::milliseconds look_every{100};    // the line itself changes less often
};

// While it lives, a thread of its own reads the count the search publishes and keeps the
// progress line up to date; the search itself never waits for it. Its end erases the line.
// With no target, or when the system has no thread to give, it does nothing at all.
class ProgressReporter {
 public:
  ProgressReporter(const ProgressTarget& target, std::int32_t n,
                   const std::atomic<std::int64_t>& moves = search_progress,
                   const ProgressTiming& timing = {},
                   const ThreadStarter& start_thread = try_start_thread);
  ~ProgressReporter();
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

 private:
  void watch(ProgressTarget target, std::int32_t n, const std::atomic<std::int64_t>& moves,
             ProgressTiming timing);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::optional<std::thread> watcher_;
};
