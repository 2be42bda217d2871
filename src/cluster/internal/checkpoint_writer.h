#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "checkpoint_file.h"

// Writes the checkpoint on a thread of its own, so that storage that stalls (a parallel file
// system's sync can take tens of seconds) never keeps the thread that talks to the ranks from
// its heartbeats. One write is in flight at a time; a text offered meanwhile waits, and a newer
// one takes its place, so the file always moves forward. The first text offered is always
// written: it proves the place holds a checkpoint.
class CheckpointWriter {
 public:
  explicit CheckpointWriter(const CheckpointFile& file);
  ~CheckpointWriter();  // finishes the write in flight; a text still waiting is dropped
  CheckpointWriter(const CheckpointWriter&) = delete;
  CheckpointWriter& operator=(const CheckpointWriter&) = delete;

  // Writes text, of the generation offer_stop_checkpoint() gave it, unless it is the text
  // written last (or again, told so: the file may be gone since). After a failure the same text
  // is written again when offered again.
  void offer(std::string text, std::uint32_t generation, bool again = false);

  // The problem of a write that failed since the last call, if any.
  std::optional<Problem> take_problem();

  // What the writes found since the last call, to say: the checkpoint's folder moved.
  std::vector<std::string> take_notices();

  // How many writes have succeeded, and the text of the latest of them ("" before any).
  std::uint64_t written() const;
  std::string last_written() const;

  // True once every text offered is written or has failed; take_problem() then tells which.
  bool idle();

 private:
  void write(const std::string& text, std::uint32_t generation);
  void run();

  const CheckpointFile& file_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  struct Waiting {
    std::string text;
    std::uint32_t generation = 0;
  };
  std::optional<Waiting> waiting_;
  std::optional<std::string> last_;  // the text last offered, unless its write failed
  bool writing_ = false;
  bool stopping_ = false;
  std::optional<Problem> problem_;
  std::vector<std::string> notices_;
  std::uint64_t written_ = 0;
  std::string last_written_;
  std::thread thread_;  // last: starts once the rest is ready
};
