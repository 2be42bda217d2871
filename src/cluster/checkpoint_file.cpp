/*
 * Keeps one checkpoint file that is replaced by renaming a finished file over it, under a lock on
 * its folder. Opening takes the lock, clears what a killed job left and tries out making a file;
 * only then does the caller get an object to read, write or arm for a stop signal. The object owns
 * the folder's descriptor, which holds the lock and is also what a write syncs after its rename.
 * Failures come back as whole lines for the user, not as exceptions.
 */
#include "checkpoint_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cluster_texts.h"
#include "printable.h"
#include "stop_checkpoint.h"

namespace {

// Far more than any checkpoint holds: a longer file is something else.
constexpr std::size_t kLargestCheckpoint = 64 * 1024;

std::string line(const std::string& what) { return std::string(kProgramPrefix) + what; }

std::string reason(int error) { return std::strerror(error); }

// A write may take only part of the text, so the loop goes on from what was written. A signal's
// interruption is retried; a result of 0 counts as failure, or the loop might never end.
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

CheckpointFile::CheckpointFile(std::string path, std::string folder, std::string name,
                               int folder_descriptor)
    : path_(std::move(path)),
      folder_(std::move(folder)),
      name_(std::move(name)),
      folder_descriptor_(folder_descriptor) {}

CheckpointFile::CheckpointFile(CheckpointFile&& other) noexcept
    : path_(std::move(other.path_)),
      folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      folder_descriptor_(other.folder_descriptor_) {
  // The lock lasts as long as the descriptor is open, so the moved-from object must not close it
  // in its destructor.
  other.folder_descriptor_ = -1;
}

CheckpointFile::~CheckpointFile() {
  if (folder_descriptor_ >= 0) ::close(folder_descriptor_);
}

std::variant<CheckpointFile, CheckpointFile::Problem> CheckpointFile::open(
    const std::string& path) {
  // The folder keeps its slash so that beside can append to it: "runs/q" splits into "runs/" and
  // "q". A path without a slash lies in the current folder.
  const std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A path ending in a slash leaves an empty name, and like "." and ".." it can only mean a
  // folder.
  if (name.empty() || name == "." || name == "..") {
    return Problem{line("checkpoint " + printable(path) + " is a folder, not a file")};
  }
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    return Problem{line("can't keep a checkpoint in " + printable(folder) + ": " + reason(errno))};
  }
  // Taken before any file beside the checkpoint is touched: the cleanup below would otherwise
  // delete what a running job is writing. It does not wait, so a second job ends at once with a
  // message.
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(descriptor);
    if (error == EWOULDBLOCK) {
      return Problem{line("another job is running with a checkpoint in " + printable(folder) +
                          "; one job at a time may keep its checkpoints there")};
    }
    return Problem{line("can't lock " + printable(folder) + ": " + reason(error))};
  }
  // From here the object owns the descriptor, so an early return closes it and lets go of the
  // lock.
  CheckpointFile file(path, std::move(folder), std::move(name), descriptor);
  // What a job killed while writing left behind.
  ::unlink(file.beside("stopping").c_str());
  // Said now rather than at the first checkpoint, hours later: a new file can be made there.
  const std::string probe = file.beside("writing");
  const int probe_descriptor =
      ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (probe_descriptor < 0) {
    return Problem{
        line("can't keep a checkpoint in " + printable(file.folder_) + ": " + reason(errno))};
  }
  ::close(probe_descriptor);
  ::unlink(probe.c_str());
  return file;
}

std::variant<std::optional<std::string>, CheckpointFile::Problem> CheckpointFile::read() const {
  const std::string named = "checkpoint " + printable(path_);
  // Not blocking: a pipe or a device in the file's place must not hold the start up.
  const int descriptor = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    // No file yet is a fresh start, not a problem.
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
    // Checked after each piece of up to 4096 bytes, so a huge file is given up soon after the
    // limit instead of being read whole.
    if (text.size() > kLargestCheckpoint) {
      ::close(descriptor);
      return Problem{line(named + " is too large to be a checkpoint")};
    }
  }
  ::close(descriptor);
  return std::optional<std::string>(std::move(text));
}

// With folder "runs/" and name "q", "writing" gives "runs/.q.writing". It has to be in the
// checkpoint's own folder, since rename cannot cross file systems.
std::string CheckpointFile::beside(const char* writer) const {
  return folder_ + "." + name_ + "." + writer;
}

void CheckpointFile::arm_for_stop() const {
  // The stop writer gets a temporary name of its own, so it does not share a file with a write it
  // interrupts. The descriptor is only lent: the destructor still closes it.
  arm_stop_checkpoint(folder_descriptor_, beside("stopping"), path_);
}

std::optional<CheckpointFile::Problem> CheckpointFile::write(const std::string& text) const {
  const std::string temporary = beside("writing");
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Keeps errno before the cleanup can change it, then closes and removes the unfinished file.
  const auto failed = [&](const char* step) {
    const int error = errno;
    if (descriptor >= 0) ::close(descriptor);
    ::unlink(temporary.c_str());
    return Problem{line("could not " + std::string(step) + " checkpoint " + printable(path_) +
                        ": " + reason(error))};
  };
  if (descriptor < 0)
    return Problem{line("could not write checkpoint " + printable(path_) + ": " + reason(errno))};
  if (!write_all(descriptor, text)) return failed("write");
  // Must come before the rename: after a crash the checkpoint's name could otherwise stand for a
  // file whose contents never reached the disk.
  if (::fsync(descriptor) != 0) return failed("sync");
  // Not sent through failed, which would close the descriptor a second time.
  if (::close(descriptor) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Problem{line("could not write checkpoint " + printable(path_) + ": " + reason(error))};
  }
  if (::rename(temporary.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Problem{line("could not replace checkpoint " + printable(path_) + ": " + reason(error))};
  }
  // The rename itself is on disk only once the folder is.
  if (::fsync(folder_descriptor_) != 0) {
    return Problem{
        line("could not sync the folder of checkpoint " + printable(path_) + ": " + reason(errno))};
  }
  return std::nullopt;
}
