/*
 * Takes checkpoint writes off the caller's thread: offer leaves a text under the mutex, and a
 * background thread picks it up and writes it with the mutex released, so callers don't wait for
 * the disk. A failure is kept until take_problem collects it.
 */
#include "checkpoint_writer.h"

#include <system_error>
#include <utility>

CheckpointWriter::CheckpointWriter(const CheckpointFile& file, std::string on_disk)
    : file_(file), last_(std::move(on_disk)) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to be had: offer() writes on the caller's thread instead.
  }
}

CheckpointWriter::~CheckpointWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CheckpointWriter::offer(std::string text) {
  std::unique_lock lock(mutex_);
  if (text == last_) return;
  last_ = text;
  if (!thread_.joinable()) {
    lock.unlock();
    std::optional<CheckpointFile::Problem> problem = file_.write(text);
    lock.lock();
    if (problem) problem_ = std::move(problem);
    return;
  }
  // Replaces a text still waiting, so when offers outrun the disk only the newest is written.
  waiting_ = std::move(text);
  changed_.notify_all();
}

std::optional<CheckpointFile::Problem> CheckpointWriter::take_problem() {
  const std::lock_guard lock(mutex_);
  return std::exchange(problem_, std::nullopt);
}

bool CheckpointWriter::idle() {
  const std::lock_guard lock(mutex_);
  return !writing_ && !waiting_;
}

void CheckpointWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || waiting_; });
    // Stopping goes before a waiting text, which is then left unwritten; idle tells when nothing
    // is waiting or being written.
    if (stopping_) return;
    const std::string text = std::move(*waiting_);
    waiting_.reset();
    writing_ = true;
    lock.unlock();
    std::optional<CheckpointFile::Problem> problem = file_.write(text);
    lock.lock();
    writing_ = false;
    if (problem) problem_ = std::move(problem);
    changed_.notify_all();
  }
}
