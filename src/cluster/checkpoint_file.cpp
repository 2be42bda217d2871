/*
 * Keeps one checkpoint in a folder that stays open by descriptor, so later steps reach the same
 * folder even if its path comes to mean another. The order is open, then claim, then reading,
 * arming and writing: claim takes the lock and clears leftovers whose names a write needs free.
 * Failures come back as whole lines for the user, with the system's reason where there is one.
 */
#include "checkpoint_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cluster_texts.h"
#include "printable.h"
#include "stop_checkpoint.h"
#include "stop_signals.h"

namespace {

// Far more than any checkpoint holds: a longer file is something else.
constexpr std::size_t kLargestCheckpoint = 64 * 1024;

// Made afresh: never an old file, and never through a link planted in its place.
constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

std::string line(const std::string& what) { return std::string(kProgramPrefix) + what; }

std::string reason(int error) { return std::strerror(error); }

// A write may take fewer bytes than asked, so each call goes on where the last one ended: if 100
// of 300 bytes are taken, the next call offers 200 from offset 100. An interrupted call is
// repeated, and a result of zero counts as failure, so the loop can't spin.
bool write_all(int descriptor, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t now = ::write(descriptor, text.data() + written, text.size() - written);
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) return false;
    written += static_cast<std::size_t>(now);
  }
  return true;
}

}  // namespace

CheckpointFile::CheckpointFile(std::string path, CheckpointPlace place, int folder_descriptor)
    : path_(std::move(path)), place_(std::move(place)), folder_descriptor_(folder_descriptor) {}

CheckpointFile::CheckpointFile(CheckpointFile&& other) noexcept
    : path_(std::move(other.path_)),
      place_(std::move(other.place_)),
      folder_descriptor_(other.folder_descriptor_),
      lock_(std::move(other.lock_)) {
  // A descriptor of -1 marks the source as empty: its destructor then returns at once and neither
  // closes the folder nor disarms the stop checkpoint that the new object now answers for.
  other.folder_descriptor_ = -1;
  other.lock_.reset();
}

CheckpointFile::~CheckpointFile() {
  if (folder_descriptor_ < 0) return;
  // The handler was given this folder's descriptor, so it is disarmed before the descriptor closes
  // and its number can be reused.
  disarm_stop_checkpoint();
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

// The lock comes first, because the leftovers bear the names a running job writes to, and removing
// them without it could destroy that job's file. Making and removing an empty file then shows at
// the start, rather than at the first write, whether the folder takes new files.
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
    // Saved before the lock is released, which may change errno.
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
    // No file yet is the normal start of a new search, so it is an empty result and not a problem.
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
    // Checked after every read, so the text never holds more than 65536 + 4096 bytes, however long
    // the file is.
    if (text.size() > kLargestCheckpoint) {
      ::close(descriptor);
      return Problem{line(named + " is too large to be a checkpoint")};
    }
  }
  ::close(descriptor);
  return std::optional<std::string>(std::move(text));
}

// For a checkpoint named "run", "lock" gives ".run.lock". Staying in the checkpoint's own folder
// lets a rename replace it in one step.
std::string CheckpointFile::beside(const char* what) const {
  return "." + place_.name + "." + what;
}

void CheckpointFile::arm_for_stop() const {
  // The handler writes to a name of its own, so a signal in the middle of a write doesn't collide
  // with the "writing" file.
  arm_stop_checkpoint(folder_descriptor_, beside("stopping"), place_.name);
}

std::optional<CheckpointFile::Problem> CheckpointFile::write(const std::string& text) const {
  const std::string named = "checkpoint " + printable(path_);
  const std::string temporary = beside("writing");
  const int descriptor = ::openat(folder_descriptor_, temporary.c_str(), kNewFile, 0600);
  if (descriptor < 0) return Problem{line("could not write " + named + ": " + reason(errno))};
  // Removes the unfinished file, since O_EXCL would make the next write fail on a name still in
  // use. The error comes in as an argument because unlinkat may change errno.
  const auto failed = [&](const char* step, int error) {
    ::unlinkat(folder_descriptor_, temporary.c_str(), 0);
    return Problem{line("could not " + std::string(step) + " " + named + ": " + reason(error))};
  };
  if (!write_all(descriptor, text)) {
    const int error = errno;
    ::close(descriptor);
    return failed("write", error);
  }
  // Synced before the rename, or a crash could leave the checkpoint's name on a text that never
  // fully reached the disk.
  if (::fsync(descriptor) != 0) {
    const int error = errno;
    ::close(descriptor);
    return failed("sync", error);
  }
  if (::close(descriptor) != 0) return failed("write", errno);
  {
    // Declared before the rename guard and so destroyed after it: the signals are held until that
    // guard has gone too.
    const StopSignalsHeld held;
    const CheckpointRename rename;
    if (!rename.allowed()) {
      // A stop signal's handler has written a newer text in its place.
      ::unlinkat(folder_descriptor_, temporary.c_str(), 0);
      return std::nullopt;
    }
    if (::renameat(folder_descriptor_, temporary.c_str(), folder_descriptor_,
                   place_.name.c_str()) != 0) {
      return failed("replace", errno);
    }
  }
  // The rename itself is on disk only once the folder is.
  if (::fsync(folder_descriptor_) != 0) {
    // The new text already has the checkpoint's name here; only its lasting through a crash is in
    // doubt.
    return Problem{line("could not sync the folder of " + named + ": " + reason(errno))};
  }
  return std::nullopt;
}
