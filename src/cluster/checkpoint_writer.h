#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "checkpoint_file.h"

// Writes the checkpoint on a thread of its own, so that storage that stalls (a parallel file
// system's sync can take tens of seconds) never keeps the thread that talks to the ranks from
// its heartbeats. One write is in flight at a time; a text offered meanwhile waits, and a newer
// one takes its place, so the file always moves forward.
class CheckpointWriter {
 public:
  // on_disk: the text the file holds now.
  CheckpointWriter(const CheckpointFile& file, std::string on_disk);
  ~CheckpointWriter();  // finishes the write in flight; a text still waiting is dropped
  CheckpointWriter(const CheckpointWriter&) = delete;
  CheckpointWriter& operator=(const CheckpointWriter&) = delete;

  // Writes text, unless it is the text written last.
  void offer(std::string text);

  // The problem of a write that failed since the last call, if any.
  std::optional<CheckpointFile::Problem> take_problem();

  // True once every text offered is written or has failed; take_problem() then tells which.
  bool idle();

 private:
  void run();

  const CheckpointFile& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> waiting_;
  std::string last_;  // the text last offered, or on disk before any
  bool writing_ = false;
  bool stopping_ = false;
  std::optional<CheckpointFile::Problem> problem_;
  std::thread thread_;  // last: starts once the rest is ready
};
