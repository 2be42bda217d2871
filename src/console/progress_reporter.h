#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <thread>

// Where a progress line may go: a terminal's stream and its width, or nowhere.
struct ProgressTarget {
  std::ostream* stream = nullptr;
  int width = 80;
};

// While it lives, a thread of its own reads the count the search publishes and keeps the
// progress line up to date; the search itself never waits for it. Its end erases the line.
// With no target it does nothing at all.
class ProgressReporter {
 public:
  ProgressReporter(const ProgressTarget& target, std::int32_t n);
  ~ProgressReporter();
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

 private:
  void watch(ProgressTarget target, std::int32_t n);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread watcher_;
};
