/*
 * Counts parts on one thread, in the order given, while other threads queue parts, call them off
 * and collect the counts. One mutex guards the queue, the finished counts, the limit and the
 * flags; the search runs without it and learns of a change through called_off.
 */
#include "part_worker.h"

#include <chrono>
#include <limits>
#include <optional>

// thread_ is declared last, so run() starts only once the members it reads are built.
PartWorker::PartWorker(std::int32_t n, SearchOptions options)
    : n_(n),
      options_(std::move(options)),
      wanted_up_to_(std::numeric_limits<std::int64_t>::max()),
      thread_([this] { run(); }) {}

PartWorker::~PartWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PartWorker::give(Part part) {
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(part));
  }
  wake_.notify_all();
}

void PartWorker::call_off_after(std::int64_t sequence) {
  const std::lock_guard lock(mutex_);
  // The limit only falls: after 5, a call with 9 changes nothing.
  if (sequence >= wanted_up_to_) return;
  wanted_up_to_ = sequence;
  std::erase_if(waiting_, [sequence](const Part& part) { return part.sequence > sequence; });
}

std::vector<PartCount> PartWorker::take_counts() {
  const std::lock_guard lock(mutex_);
  std::vector<PartCount> counts;
  counts.swap(counted_);
  return counts;
}

std::size_t PartWorker::parts_held() const {
  const std::lock_guard lock(mutex_);
  return waiting_.size() + counting_;
}

void PartWorker::run() {
  for (;;) {
    Part part;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      part = std::move(waiting_.front());
      waiting_.pop_front();
      // Set under the same lock as the pop, so parts_held() never misses a part on its way from
      // the queue to the search.
      counting_ = 1;
    }
    SearchOptions options = options_;
    const std::int64_t sequence = part.sequence;
    options.called_off = [this, sequence] {
      const std::lock_guard lock(mutex_);
      return stopping_ || sequence > wanted_up_to_;
    };
    const auto start = std::chrono::steady_clock::now();
    const std::optional<Count> result = find_first_solution_below(n_, part.path, options);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const std::lock_guard lock(mutex_);
    counting_ = 0;
    if (!result) continue;
    counted_.push_back({sequence, *result, took.count()});
  }
}
