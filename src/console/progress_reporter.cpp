#include "progress_reporter.h"

#include "progress.h"

ProgressReporter::ProgressReporter(const ProgressTarget& target, std::int32_t n,
                                   const std::atomic<std::int64_t>& moves,
                                   const ProgressTiming& timing,
                                   const ThreadStarter& start_thread) {
  if (target.stream == nullptr) return;
  watcher_ = start_thread([this, target, n, &moves, timing] { watch(target, n, moves, timing); });
}

ProgressReporter::~ProgressReporter() {
  if (!watcher_) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  watcher_->join();
}

void ProgressReporter::watch(ProgressTarget target, std::int32_t n,
                             const std::atomic<std::int64_t>& moves, ProgressTiming timing) {
  ProgressLine line(*target.stream, target.width, n, ProgressLine::Clock::now(),
                    timing.first_shown);
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, timing.look_every, [this] { return stopping_; })) {
    line.update(ProgressLine::Clock::now(), moves.load(std::memory_order_relaxed));
  }
  line.erase();
}
