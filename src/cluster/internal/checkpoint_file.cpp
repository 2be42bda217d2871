#include "checkpoint_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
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

std::string reason(int error) { return std::strerror(error); }

}  // namespace

CheckpointFile::CheckpointFile(std::string path, CheckpointPlace place, int folder_descriptor)
    : path_(std::move(path)), place_(std::move(place)), folder_descriptor_(folder_descriptor) {}

CheckpointFile::CheckpointFile(CheckpointFile&& other) noexcept
    : path_(std::move(other.path_)),
      place_(std::move(other.place_)),
      folder_descriptor_(other.folder_descriptor_),
      lock_(std::move(other.lock_)),
      moved_told_(other.moved_told_.load()) {
  other.folder_descriptor_ = -1;
  other.lock_.reset();
}

CheckpointFile::~CheckpointFile() {
  if (folder_descriptor_ < 0) return;
  disarm_stop_checkpoint();
  if (lock_ && stop_checkpoint_result() == StopCheckpoint::kWritten) lock_->release_only();
  lock_.reset();
  ::close(folder_descriptor_);
}

std::variant<CheckpointFile, CheckpointFile::Problem> CheckpointFile::open(
    const std::string& path) {
  std::variant<CheckpointPlace, PlaceProblem> found = checkpoint_place(path);
  if (const auto* problem = std::get_if<PlaceProblem>(&found)) return Problem{problem->what};
  CheckpointPlace& place = std::get<CheckpointPlace>(found);
  const int descriptor = ::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    return Problem{
        line("can't keep a checkpoint in " + printable(place.folder) + ": " + reason(errno))};
  }
  return CheckpointFile(path, std::move(place), descriptor);
}

std::optional<CheckpointFile::Problem> CheckpointFile::claim() {
  const std::string named = "checkpoint " + printable(path_);
  std::variant<CheckpointLock, CheckpointLock::Problem> taken =
      CheckpointLock::take(folder_descriptor_, beside("lock"));
  if (const auto* problem = std::get_if<CheckpointLock::Problem>(&taken)) {
    if (problem->failure == CheckpointLock::Failure::kHeld) {
      return Problem{line("another job is running with " + named +
                          "; one job at a time may use a checkpoint")};
    }
    return Problem{line("can't lock " + named + ": " + reason(problem->error))};
  }
  lock_.emplace(std::move(std::get<CheckpointLock>(taken)));
  // What a job killed while writing left behind.
  for (const char* left : {"writing", "stopping"}) {
    ::unlinkat(folder_descriptor_, beside(left).c_str(), 0);
  }
  const std::string probe = beside("writing");
  const int descriptor = ::openat(folder_descriptor_, probe.c_str(), kNewFile, 0600);
  if (descriptor < 0) {
    const int error = errno;
    lock_.reset();
    return Problem{
        line("can't keep a checkpoint in " + printable(place_.folder) + ": " + reason(error))};
  }
  ::close(descriptor);
  ::unlinkat(folder_descriptor_, probe.c_str(), 0);
  return std::nullopt;
}

std::variant<std::optional<std::string>, CheckpointFile::Problem> CheckpointFile::read() const {
  const std::string named = "checkpoint " + printable(path_);
  // Not blocking: a pipe or a device in the file's place must not hold the start up.
  const int descriptor =
      ::openat(folder_descriptor_, place_.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return Problem{line("can't read " + named + ": " + reason(errno))};
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    const bool folder = S_ISDIR(status.st_mode);
    ::close(descriptor);
    return Problem{line(named + (folder ? " is a folder, not a file" : " is not a regular file"))};
  }
  std::string text;
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t now = ::read(descriptor, buffer.data(), buffer.size());
    if (now < 0 && errno == EINTR) continue;
    if (now < 0) {
      const int error = errno;
      ::close(descriptor);
      return Problem{line("can't read " + named + ": " + reason(error))};
    }
    if (now == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(now));
    if (text.size() > kLargestCheckpoint) {
      ::close(descriptor);
      return Problem{line(named + " is too large to be a checkpoint")};
    }
  }
  ::close(descriptor);
  return std::optional<std::string>(std::move(text));
}

std::string CheckpointFile::beside(const char* what) const {
  return "." + place_.name + "." + what;
}

void CheckpointFile::arm_for_stop() const {
  arm_stop_checkpoint(folder_descriptor_, beside("stopping"), place_.name, beside("lock"));
}

std::optional<CheckpointFile::Problem> CheckpointFile::write(const std::string& text,
                                                             std::uint32_t generation) const {
  const std::string named = "checkpoint " + printable(path_);
  const std::string temporary = beside("writing");
  const auto failed = [&](const char* step, int error, bool made) {
    if (made) ::unlinkat(folder_descriptor_, temporary.c_str(), 0);
    struct stat folder {};
    const bool gone = ::fstat(folder_descriptor_, &folder) == 0 && folder.st_nlink == 0;
    return Problem{line("could not " + std::string(step) + " " + named + ": " + reason(error)),
                   error, gone};
  };
  if (stop_checkpoint_begun()) return std::nullopt;  // the stop's text is the last
  const int descriptor = ::openat(folder_descriptor_, temporary.c_str(), kNewFile, 0600);
  if (descriptor < 0) return failed("write", errno, false);
  // A stop that began as the file was made writes the last text: nothing of this one stays.
  if (stop_checkpoint_begun()) {
    ::close(descriptor);
    ::unlinkat(folder_descriptor_, temporary.c_str(), 0);
    return std::nullopt;
  }
  if (!write_all(descriptor, text)) {
    const int error = errno != 0 ? errno : EIO;
    ::close(descriptor);
    return failed("write", error, true);
  }
  if (::fsync(descriptor) != 0) {
    const int error = errno;
    ::close(descriptor);
    return failed("sync", error, true);
  }
  if (::close(descriptor) != 0) return failed("write", errno, true);
  {
    const StopSignalsHeld held;
    CheckpointRename rename(generation);
    if (!rename.allowed()) {
      // A signal's handler has written as new a text or a newer one in its place.
      ::unlinkat(folder_descriptor_, temporary.c_str(), 0);
      return std::nullopt;
    }
    if (::renameat(folder_descriptor_, temporary.c_str(), folder_descriptor_,
                   place_.name.c_str()) != 0) {
      return failed("replace", errno, true);
    }
    rename.renamed();
  }
  // The rename itself is on disk only once the folder is.
  if (::fsync(folder_descriptor_) != 0) {
    const int error = errno;
    return Problem{line("could not sync the folder of " + named + ": " + reason(error)), error};
  }
  return std::nullopt;
}

std::optional<std::string> CheckpointFile::moved_notice() const {
  if (moved_told_.load()) return std::nullopt;
  struct stat held {};
  if (::fstat(folder_descriptor_, &held) != 0 || held.st_nlink == 0) return std::nullopt;
  const std::variant<CheckpointPlace, PlaceProblem> named = checkpoint_place(path_);
  struct stat found {};
  const auto* place = std::get_if<CheckpointPlace>(&named);
  if (place != nullptr && place->name == place_.name &&
      ::stat(place->folder.c_str(), &found) == 0 && found.st_dev == held.st_dev &&
      found.st_ino == held.st_ino) {
    return std::nullopt;
  }
  if (moved_told_.exchange(true)) return std::nullopt;
  // The system keeps the path of every open folder up to date, as far as this process sees it.
  std::vector<char> now(PATH_MAX + 1);
  const std::string link = "/proc/self/fd/" + std::to_string(folder_descriptor_);
  const ssize_t size = ::readlink(link.c_str(), now.data(), now.size());
  std::optional<std::string> where;
  if (size > 0 && static_cast<std::size_t>(size) < now.size() && now[0] == '/') {
    where = printable(std::string(now.data(), static_cast<std::size_t>(size)) + "/" + place_.name);
  }
  return checkpoint_moved(printable(path_), where);
}

void CheckpointFile::remove_unfinished() const {
  ::unlinkat(folder_descriptor_, beside("writing").c_str(), 0);
}

void CheckpointFile::tidy() const {
  std::variant<CheckpointLock, CheckpointLock::Problem> taken =
      CheckpointLock::take(folder_descriptor_, beside("lock"));
  if (!std::holds_alternative<CheckpointLock>(taken)) return;
  for (const char* left : {"writing", "stopping"}) {
    ::unlinkat(folder_descriptor_, beside(left).c_str(), 0);
  }
}  // the lock goes, and its file with it
