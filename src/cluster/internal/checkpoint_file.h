#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "checkpoint_lock.h"
#include "checkpoint_place.h"
#include "descriptor.h"
#include "problem.h"

// The checkpoint's place on disk, followed through links once (checkpoint_place.h). A job that
// counts claims it first: it takes the checkpoint's lock (checkpoint_lock.h), so that a second
// job started on it refuses instead of writing over the first one's, and removes what a job
// killed while writing left beside it. Each write replaces the file whole: the text goes to a
// new file beside it (".NAME.writing"), which is synced and then renamed over the old one, and
// the folder is synced, so the file on disk is always the last complete checkpoint. Every file
// beside the checkpoint is made afresh and never through a link, so that nobody who may write
// in a shared folder can turn a write of the job's into one of another file.
class CheckpointFile {
 public:
  // The folder must exist; the path must not name one.
  static Expected<CheckpointFile> open(const std::string& path);

  CheckpointFile(CheckpointFile&& other) noexcept;
  CheckpointFile& operator=(CheckpointFile&&) = delete;
  ~CheckpointFile();  // lets the lock go and leaves nothing beside the checkpoint

  // The file's text, or nothing when there is no file yet. Needs no claim, so that a finished
  // checkpoint on storage this job may not write still gives its answer.
  Expected<std::optional<std::string>> read() const;

  // What a job needs before it counts: the lock, and a folder that takes a new file, said now
  // rather than at the first checkpoint, hours later.
  std::optional<Problem> claim();

  // Replaces the file with text, once claimed; a problem when it could not (with the errno value
  // of the step that failed), and then the old file stands. generation is the text's as
  // offer_stop_checkpoint() numbered it: a text that a signal's handler wrote meanwhile
  // (stop_checkpoint.h) is as new or newer, and is never replaced, nor is anything written once a
  // stop has begun.
  std::optional<Problem> write(const std::string& text, std::uint32_t generation) const;

  // Whether the checkpoint's folder was removed while the job ran, so that no write can succeed.
  bool folder_removed() const;

  // Lets a signal's handler write the file from now on, until this is destroyed.
  void arm_for_stop() const;

  // Once the path the job was given no longer leads to the folder it writes in (the folder was
  // moved or renamed, or a link on the way changed), a whole line that says so and where the
  // checkpoint is now, as far as the system can tell; said once, nothing after. The job writes
  // on where it is.
  std::optional<std::string> moved_notice() const;

  // Removes the name of a write left unfinished when a stop's handler took over from it (the
  // writer's rename of it is no longer allowed), so that a job killed from now on leaves
  // nothing beside the checkpoint.
  void remove_unfinished() const;

  // For a job that only reads a finished checkpoint: removes what a killed job left beside it,
  // its lock too, when no job holds the lock; does nothing where it can't (read-only storage).
  void tidy() const;

  const std::string& path() const { return path_; }

 private:
  CheckpointFile(std::string path, CheckpointPlace place, Descriptor folder);

  // The name of a file beside the checkpoint: "writing", "stopping" or "lock".
  std::string beside(const char* what) const;

  std::string path_;  // as the user gave it, for what is said
  CheckpointPlace place_;
  Descriptor folder_;
  std::optional<CheckpointLock> lock_;  // while claimed; goes before the folder
  mutable std::atomic<bool> moved_told_{false};
};
