#include "checkpoint_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cluster_texts.h"

namespace {

// A lock file removed by the job that held it may be locked by another in the same moment;
// that job sees the name no longer leads to its file and tries again.
constexpr int kTries = 16;

bool lock_whole_file(int descriptor) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Held by the open file description, not the process: no other descriptor's close in this
  // process lets it go.
  if (::fcntl(descriptor, F_OFD_SETLK, &lock) == 0) return true;
  if (errno != EINVAL) return false;
  lock.l_pid = 0;
  return ::fcntl(descriptor, F_SETLK, &lock) == 0;
}

bool same_file(int descriptor, int folder_descriptor, const std::string& name) {
  struct stat held {};
  struct stat named {};
  return ::fstat(descriptor, &held) == 0 &&
         ::fstatat(folder_descriptor, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

Problem unavailable(const std::string& file, int error) {
  return Problem(cannot_lock(file, system_reason(error)), error);
}

}  // namespace

Expected<CheckpointLock> CheckpointLock::take(int folder_descriptor, const std::string& name,
                                              const std::string& file) {
  const auto held = [&file] { return Problem(checkpoint_in_use(file), EAGAIN); };
  for (int tries = 0;; ++tries) {
    Descriptor descriptor(::openat(folder_descriptor, name.c_str(),
                                   O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!descriptor) return unavailable(file, errno);
    if (!lock_whole_file(descriptor.get())) {
      const int error = errno;
      if (error == EAGAIN || error == EACCES) return held();
      return unavailable(file, error);
    }
    if (same_file(descriptor.get(), folder_descriptor, name)) {
      return CheckpointLock(folder_descriptor, name, std::move(descriptor));
    }
    if (tries == kTries) return held();
  }
}

CheckpointLock::CheckpointLock(int folder_descriptor, std::string name, Descriptor descriptor)
    : folder_descriptor_(folder_descriptor),
      name_(std::move(name)),
      descriptor_(std::move(descriptor)) {}

CheckpointLock::~CheckpointLock() {
  if (descriptor_) ::unlinkat(folder_descriptor_, name_.c_str(), 0);
}

void CheckpointLock::release_only() { descriptor_.close(); }
