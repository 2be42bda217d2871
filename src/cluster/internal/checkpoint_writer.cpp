/*
 * Passes checkpoint texts to a writing thread through a single slot, waiting_. offer() fills the
 * slot; run() empties it and calls write() with the mutex released, so slow storage does not hold
 * up the callers. write() then records the outcome under the mutex for the caller to collect.
 */
#include "checkpoint_writer.h"

#include <pthread.h>

#include <system_error>
#include <utility>

CheckpointWriter::CheckpointWriter(const CheckpointFile& file) : file_(file) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to be had: offer() writes on the caller's thread instead.
  }
}

CheckpointWriter::~CheckpointWriter() {
  {
    // The flag is set under the mutex, or run() could test it, miss the change and then sleep
    // through the notify.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CheckpointWriter::offer(std::string text, std::uint32_t generation, bool again) {
  std::unique_lock lock(mutex_);
  if (text == last_ && !again) return;
  last_ = text;
  if (!thread_.joinable()) {
    // write() locks the mutex itself, and a std::mutex can't be locked twice by one thread.
    lock.unlock();
    write(text, generation);
    return;
  }
  waiting_ = Waiting{std::move(text), generation};
  changed_.notify_all();
}

std::optional<Problem> CheckpointWriter::take_problem() {
  const std::lock_guard lock(mutex_);
  return std::exchange(problem_, std::nullopt);
}

std::vector<std::string> CheckpointWriter::take_notices() {
  const std::lock_guard lock(mutex_);
  return std::exchange(notices_, {});
}

std::uint64_t CheckpointWriter::written() const {
  const std::lock_guard lock(mutex_);
  return written_;
}

std::string CheckpointWriter::last_written() const {
  const std::lock_guard lock(mutex_);
  return last_written_;
}

bool CheckpointWriter::idle() {
  const std::lock_guard lock(mutex_);
  return !writing_ && !waiting_;
}

// On the writing thread, without the lock.
void CheckpointWriter::write(const std::string& text, std::uint32_t generation) {
  std::optional<Problem> problem = file_.write(text, generation);
  // moved_notice() speaks once only, so it is not asked after a failure, where its line would be
  // lost.
  std::optional<std::string> notice = problem ? std::nullopt : file_.moved_notice();
  const std::lock_guard lock(mutex_);
  if (problem) {
    problem_ = std::move(problem);
    if (last_ == text) last_.reset();  // so that the same text is tried again
    return;
  }
  ++written_;
  last_written_ = text;
  if (notice) notices_.push_back(std::move(*notice));
}

void CheckpointWriter::run() {
  // Named, so that a look at the process's threads (top -H, the benchmark of its cost) finds it.
  pthread_setname_np(pthread_self(), "ckpt-writer");
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || waiting_; });
    if (stopping_) return;
    const Waiting next = std::move(*waiting_);
    waiting_.reset();
    // Set under the same hold of the lock that emptied waiting_, so idle() never sees a gap
    // between the two.
    writing_ = true;
    lock.unlock();
    write(next.text, next.generation);
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}
