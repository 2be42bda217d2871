#include "progress_reporter.h"

#include <new>

#include "progress.h"

ProgressReporter::ProgressReporter(const ProgressTarget& target, std::int32_t n,
                                   const std::atomic<std::int64_t>& moves,
                                   const ProgressTiming& timing, const ThreadStarter& start_thread,
                                   const SearchPosition& position) {
  if (target.stream == nullptr) return;
  // Blocked here before the line's thread starts, so that it and the search's threads inherit
  // the mask; the line's thread unblocks them for itself.
  if (target.erase_on_signals) signals_left_.emplace();
  watcher_ = start_thread(
      [this, target, n, &moves, &position, timing] { watch(target, n, moves, position, timing); });
  if (!watcher_) signals_left_.reset();
}

ProgressReporter::~ProgressReporter() {
  if (!watcher_) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  watcher_->join();
  signals_left_.reset();
}

void ProgressReporter::watch(ProgressTarget target, std::int32_t n,
                             const std::atomic<std::int64_t>& moves, const SearchPosition& position,
                             ProgressTiming timing) {
  ProgressLine line(*target.stream, target.width, n, ProgressLine::Clock::now(), timing.first_shown,
                    target.clearing);
  SignalErasure erasure(signals_left_ ? &*signals_left_ : nullptr, target.descriptor);
  // Whether the line can be written now, fitted to the terminal as it is.
  const auto look = [&] {
    // Stopped (Ctrl-Z) and continued since: the stop erased the line, and the cursor has moved.
    if (erasure.erased_by_stop()) line.forget();
    const TerminalView terminal = target.look ? target.look() : TerminalView{true, target.width};
    if (!terminal.in_foreground) {
      erasure.disarm();
      line.forget();
      return false;
    }
    line.fit(terminal.width);
    return true;
  };
  std::unique_lock lock(mutex_);
  try {
    while (!wake_.wait_for(lock, timing.look_every, [this] { return stopping_; })) {
      if (!look()) continue;
      const ProgressLine::Clock::time_point now = ProgressLine::Clock::now();
      if (!line.due(now)) continue;
      // Armed before the first draw, so that no signal finds a line it does not know of.
      erasure.arm(line.room());
      const std::vector<std::int32_t> at = position.columns();
      erasure.write([&] { line.draw(now, moves.load(std::memory_order_relaxed), at); });
    }
  } catch (const std::bad_alloc&) {
    // No memory to build the line with: it is erased, and left out for the rest of the search.
  }
  // A terminal that does not take the erasing (paused) is waited for only when the report goes
  // there too, and could not be written before it anyway.
  while (look()) {
    erasure.write([&] { line.erase(); });
    if (!line.shown() || !target.wait_for_room || !target.wait_for_room()) break;
  }
  erasure.disarm();
}
