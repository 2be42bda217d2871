#include "console/progress_reporter.h"

#include <chrono>

#include "console/progress.h"
#include "search/search_state.h"

namespace {

// How often the watcher looks at the count; the line itself changes less often.
constexpr auto kLookEvery = std::chrono::milliseconds(100);

}  // namespace

ProgressReporter::ProgressReporter(const ProgressTarget& target, std::int32_t n) {
  if (target.stream != nullptr) watcher_ = std::thread([this, target, n] { watch(target, n); });
}

ProgressReporter::~ProgressReporter() {
  if (!watcher_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  watcher_.join();
}

void ProgressReporter::watch(ProgressTarget target, std::int32_t n) {
  ProgressLine line(*target.stream, target.width, n, ProgressLine::Clock::now());
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kLookEvery, [this] { return stopping_; })) {
    line.update(ProgressLine::Clock::now(), search_progress.load(std::memory_order_relaxed));
  }
  line.erase();
}
