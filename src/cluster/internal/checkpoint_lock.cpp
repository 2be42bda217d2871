#include "checkpoint_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

std::variant<CheckpointLock, CheckpointLock::Problem> CheckpointLock::take(
    int folder_descriptor, const std::string& name) {
  for (int tries = 0;; ++tries) {
    const int descriptor = ::openat(folder_descriptor, name.c_str(),
                                    O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (descriptor < 0) return Problem{Failure::kUnavailable, errno};
    if (!lock_whole_file(descriptor)) {
      const int error = errno;
      ::close(descriptor);
      const bool held = error == EAGAIN || error == EACCES;
      return Problem{held ? Failure::kHeld : Failure::kUnavailable, error};
    }
    if (same_file(descriptor, folder_descriptor, name)) {
      return CheckpointLock(folder_descriptor, name, descriptor);
    }
    ::close(descriptor);
    if (tries == kTries) return Problem{Failure::kHeld, EAGAIN};
  }
}

CheckpointLock::CheckpointLock(int folder_descriptor, std::string name, int descriptor)
    : folder_descriptor_(folder_descriptor), name_(std::move(name)), descriptor_(descriptor) {}

CheckpointLock::CheckpointLock(CheckpointLock&& other) noexcept
    : folder_descriptor_(other.folder_descriptor_),
      name_(std::move(other.name_)),
      descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}

CheckpointLock::~CheckpointLock() {
  if (descriptor_ < 0) return;
  ::unlinkat(folder_descriptor_, name_.c_str(), 0);
  ::close(descriptor_);
}

void CheckpointLock::release_only() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}
