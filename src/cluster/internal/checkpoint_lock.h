#pragma once

#include <string>

#include "descriptor.h"
#include "problem.h"

// The lock that keeps a second job off a checkpoint while one runs: a lock file of the
// checkpoint's own beside it (".NAME.lock"), so jobs on other checkpoints in the same folder,
// other users' among them, never meet it. It is an open file description's record lock
// (fcntl), the kind that network and parallel file systems carry across machines where they
// carry any. The file is made without following links, and removed when the lock is let go.
class CheckpointLock {
 public:
  // The lock file name in the folder, for the checkpoint whose path the lines show as file; its
  // problem when another job holds it, or when the folder takes no lock file or its file system
  // no locks.
  static Expected<CheckpointLock> take(int folder_descriptor, const std::string& name,
                                       const std::string& file);

  CheckpointLock(CheckpointLock&&) noexcept = default;
  CheckpointLock& operator=(CheckpointLock&&) = delete;
  CheckpointLock(const CheckpointLock&) = delete;
  ~CheckpointLock();  // removes the lock file, then lets the lock go

  // Lets the lock go without removing its name, which another has removed already (and which
  // may be a newer job's lock file by now).
  void release_only();

 private:
  CheckpointLock(int folder_descriptor, std::string name, Descriptor descriptor);

  int folder_descriptor_ = -1;  // not owned
  std::string name_;
  Descriptor descriptor_;
};
