/*
 * Keeps a checkpoint in a folder held open by descriptor, so that the checkpoint, its temporaries
 * and its lock are reached through that folder even after its path changes. open finds the folder,
 * claim takes the lock and tries out making a file, and write replaces the checkpoint by syncing a
 * temporary and renaming it over the old one. A stop may write a last text of its own with what
 * arm_for_stop hands over, and write gives way to it.
 */
#include "checkpoint_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "cluster_texts.h"
#include "descriptor.h"
#include "printable.h"
#include "stop_checkpoint.h"
#include "stop_signals.h"

namespace {

// Far more than any checkpoint holds: a longer file is something else.
constexpr std::size_t kLargestCheckpoint = 64 * 1024;

// Made afresh: never an old file, and never through a link planted in its place.
constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

CheckpointFile::CheckpointFile(std::string path, CheckpointPlace place, Descriptor folder)
    : path_(std::move(path)), place_(std::move(place)), folder_(std::move(folder)) {}

CheckpointFile::CheckpointFile(CheckpointFile&& other) noexcept
    : path_(std::move(other.path_)),
      place_(std::move(other.place_)),
      folder_(std::move(other.folder_)),
      lock_(std::move(other.lock_)),
      moved_told_(other.moved_told_.load()) {
  // A moved-from optional still has a value, so without the reset both objects would seem to hold
  // the lock.
  other.lock_.reset();
}

CheckpointFile::~CheckpointFile() {
  if (!folder_) return;
  // Disarmed while folder_ is still open: members are destroyed after this body, and arming passed
  // on the descriptor's number.
  disarm_stop_checkpoint();
  if (lock_ && stop_checkpoint_result() == StopCheckpoint::kWritten) lock_->release_only();
}

Expected<CheckpointFile> CheckpointFile::open(const std::string& path) {
  Expected<CheckpointPlace> place = checkpoint_place(path);
  if (!place) return place.problem();
  Descriptor folder(::open(place->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    // Copied at once, since building the message may change errno.
    const int error = errno;
    return Problem(cannot_keep_in(printable(place->folder), system_reason(error)), error);
  }
  return CheckpointFile(path, std::move(*place), std::move(folder));
}

// The lock comes first, so that the leftovers removed are not those of a running job. They must go
// before the probe, because O_EXCL refuses a name that exists. The probe finds an unwritable
// folder now instead of at the first write, and its failure gives the lock back.
std::optional<Problem> CheckpointFile::claim() {
  Expected<CheckpointLock> taken =
      CheckpointLock::take(folder_.get(), beside("lock"), printable(path_));
  if (!taken) return taken.problem();
  lock_.emplace(std::move(*taken));
  // What a job killed while writing left behind.
  for (const char* left : {"writing", "stopping"}) {
    ::unlinkat(folder_.get(), beside(left).c_str(), 0);
  }
  const std::string probe = beside("writing");
  if (!Descriptor(::openat(folder_.get(), probe.c_str(), kNewFile, 0600))) {
    const int error = errno;
    lock_.reset();
    return Problem(cannot_keep_in(printable(place_.folder), system_reason(error)), error);
  }
  ::unlinkat(folder_.get(), probe.c_str(), 0);
  return std::nullopt;
}

Expected<std::optional<std::string>> CheckpointFile::read() const {
  const std::string shown = printable(path_);
  const auto unreadable = [&shown](int error) {
    return Problem(cannot_read(shown, system_reason(error)), error);
  };
  // Not blocking: a pipe or a device in the file's place must not hold the start up.
  const Descriptor file(
      ::openat(folder_.get(), place_.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file) {
    // No file yet is no problem: the caller gets an empty optional.
    if (errno == ENOENT) return std::optional<std::string>{};
    return unreadable(errno);
  }
  struct stat status {};
  // Asked of the open descriptor, not the path, so the file judged is the file read.
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    const bool folder = S_ISDIR(status.st_mode);
    return Problem(folder ? checkpoint_is_folder(shown) : checkpoint_not_regular(shown));
  }
  std::string text;
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t now = ::read(file.get(), buffer.data(), buffer.size());
    if (now < 0 && errno == EINTR) continue;
    if (now < 0) return unreadable(errno);
    if (now == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(now));
    // Checked after each piece of at most 4096 bytes, so text never passes 65536 + 4096 = 69632
    // bytes, however long the file is.
    if (text.size() > kLargestCheckpoint) {
      return Problem(checkpoint_too_large(shown));
    }
  }
  return std::optional<std::string>(std::move(text));
}

// For a checkpoint named job.txt, "lock" gives .job.txt.lock in the same folder.
std::string CheckpointFile::beside(const char* what) const {
  return "." + place_.name + "." + what;
}

// A removed folder still answers fstat while it is held open, but with no links left.
bool CheckpointFile::folder_removed() const {
  struct stat folder {};
  return ::fstat(folder_.get(), &folder) == 0 && folder.st_nlink == 0;
}

void CheckpointFile::arm_for_stop() const {
  arm_stop_checkpoint(folder_.get(), beside("stopping"), place_.name, beside("lock"));
}

// The old checkpoint keeps its name until the rename, so a failure before that leaves it whole.
// Returning no problem does not prove that this text was written: it may have given way to a
// stop's.
std::optional<Problem> CheckpointFile::write(const std::string& text,
                                             std::uint32_t generation) const {
  const std::string shown = printable(path_);
  const std::string temporary = beside("writing");
  const auto failed = [&](const char* step, int error, bool made) {
    if (made) ::unlinkat(folder_.get(), temporary.c_str(), 0);
    return Problem(write_failed(step, shown, system_reason(error)), error);
  };
  if (stop_checkpoint_begun()) return std::nullopt;  // the stop's text is the last
  Descriptor file(::openat(folder_.get(), temporary.c_str(), kNewFile, 0600));
  if (!file) return failed("write", errno, false);
  // A stop that began as the file was made writes the last text: nothing of this one stays.
  if (stop_checkpoint_begun()) {
    file.close();
    ::unlinkat(folder_.get(), temporary.c_str(), 0);
    return std::nullopt;
  }
  if (!write_all(file.get(), text)) return failed("write", errno != 0 ? errno : EIO, true);
  // Synced before the rename, or a crash could leave the new name on a file whose data never
  // reached the disk.
  if (::fsync(file.get()) != 0) return failed("sync", errno, true);
  if (const int error = file.close(); error != 0) return failed("write", error, true);
  {
    const StopSignalsHeld held;
    CheckpointRename rename(generation);
    if (!rename.allowed()) {
      // A signal's handler has written as new a text or a newer one in its place.
      ::unlinkat(folder_.get(), temporary.c_str(), 0);
      return std::nullopt;
    }
    if (::renameat(folder_.get(), temporary.c_str(), folder_.get(), place_.name.c_str()) != 0) {
      return failed("replace", errno, true);
    }
    rename.renamed();
  }
  // The rename itself is on disk only once the folder is.
  if (::fsync(folder_.get()) != 0) {
    // The new text already has its name here, so there is no temporary to remove.
    const int error = errno;
    return Problem(folder_sync_failed(shown, system_reason(error)), error);
  }
  return std::nullopt;
}

std::optional<std::string> CheckpointFile::moved_notice() const {
  if (moved_told_.load()) return std::nullopt;
  struct stat held {};
  if (::fstat(folder_.get(), &held) != 0 || held.st_nlink == 0) return std::nullopt;
  const Expected<CheckpointPlace> place = checkpoint_place(path_);
  struct stat found {};
  // Device and inode together identify a folder, so a path that reaches the same one another way
  // does not count as moved.
  if (place && place->name == place_.name && ::stat(place->folder.c_str(), &found) == 0 &&
      found.st_dev == held.st_dev && found.st_ino == held.st_ino) {
    return std::nullopt;
  }
  // Of several threads that get this far, only the one that finds false here goes on to tell.
  if (moved_told_.exchange(true)) return std::nullopt;
  // The system keeps the path of every open folder up to date, as far as this process sees it.
  std::vector<char> now(PATH_MAX + 1);
  const std::string link = "/proc/self/fd/" + std::to_string(folder_.get());
  const ssize_t size = ::readlink(link.c_str(), now.data(), now.size());
  std::optional<std::string> where;
  // readlink cuts a long path without an error, so a result that fills the buffer is not used.
  if (size > 0 && static_cast<std::size_t>(size) < now.size() && now[0] == '/') {
    where = printable(std::string(now.data(), static_cast<std::size_t>(size)) + "/" + place_.name);
  }
  return checkpoint_moved(printable(path_), where);
}

void CheckpointFile::remove_unfinished() const {
  ::unlinkat(folder_.get(), beside("writing").c_str(), 0);
}

void CheckpointFile::tidy() const {
  const Expected<CheckpointLock> taken = CheckpointLock::take(folder_.get(), beside("lock"), "");
  // Without the lock the leftovers may belong to a running job, so they stay.
  if (!taken) return;
  for (const char* left : {"writing", "stopping"}) {
    ::unlinkat(folder_.get(), beside(left).c_str(), 0);
  }
}  // the lock goes, and its file with it
