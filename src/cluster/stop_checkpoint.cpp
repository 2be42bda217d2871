/*
 * Keeps a finished checkpoint text in memory so that a signal handler can put it on disk. Arming
 * comes first, since offers and the handler do nothing while folder is negative; each offer then
 * fills the spare buffer and publishes its index through current. The handler writes that text to
 * the temporary file, renames it over the checkpoint, and leaves the outcome in result.
 */
#include "stop_checkpoint.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Far more than a checkpoint holds; paths as long as the system takes.
constexpr std::size_t kTextRoom = 16 * 1024;
constexpr std::size_t kPathRoom = 4096;

struct Text {
  std::array<char, kTextRoom> bytes{};
  std::size_t size = 0;
};

// Two texts: the thread that owns the search fills the one not in use, then switches, so the
// handler always reads a whole text. Texts change seconds apart, and a handler's write takes
// a fraction of a millisecond.
std::array<Text, 2> texts;
// The index of the whole text in texts, or -1 before the first offer.
std::atomic<int> current{-1};
std::array<char, kPathRoom> temporary_path{};
std::array<char, kPathRoom> checkpoint_path{};
int folder = -1;
std::atomic<int> result{static_cast<int>(StopCheckpoint::kNotWritten)};
std::atomic<bool> started{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

bool write_all(int descriptor, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t now = ::write(descriptor, bytes, size);
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) return false;
    bytes += now;
    size -= static_cast<std::size_t>(now);
  }
  return true;
}

}  // namespace

void arm_stop_checkpoint(int folder_descriptor, const std::string& temporary,
                         const std::string& path) {
  // A path of 4096 bytes leaves no room for its ending null, so nothing is armed.
  if (temporary.size() >= kPathRoom || path.size() >= kPathRoom) return;
  std::memcpy(temporary_path.data(), temporary.c_str(), temporary.size() + 1);
  std::memcpy(checkpoint_path.data(), path.c_str(), path.size() + 1);
  // Set last: a folder of 0 or more tells the other functions that both paths are in place.
  folder = folder_descriptor;
}

void offer_stop_checkpoint(std::string_view text) {
  if (folder < 0 || text.size() > kTextRoom) return;
  // From -1 or 1 the next index is 0, from 0 it is 1.
  const int next = current.load() == 0 ? 1 : 0;
  std::memcpy(texts[static_cast<std::size_t>(next)].bytes.data(), text.data(), text.size());
  texts[static_cast<std::size_t>(next)].size = text.size();
  current.store(next);
}

void write_stop_checkpoint() {
  const int which = current.load();
  // The exchange is tested last, so a call that finds nothing to write does not use up the one
  // attempt.
  if (folder < 0 || which < 0 || started.exchange(true)) return;
  // The interrupted code may be about to read errno, which the calls below can change.
  const int saved_errno = errno;
  const Text& text = texts[static_cast<std::size_t>(which)];
  bool written = false;
  const int descriptor =
      ::open(temporary_path.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor >= 0) {
    written = write_all(descriptor, text.bytes.data(), text.size) &&
              ::rename(temporary_path.data(), checkpoint_path.data()) == 0;
    written = ::fsync(descriptor) == 0 && written;
    // The call stands left of &&, so the descriptor is closed even after a failure.
    written = ::close(descriptor) == 0 && written;
    if (!written) ::unlink(temporary_path.data());
    written = written && ::fsync(folder) == 0;
  }
  result.store(static_cast<int>(written ? StopCheckpoint::kWritten : StopCheckpoint::kFailed));
  errno = saved_errno;
}

StopCheckpoint stop_checkpoint_result() { return static_cast<StopCheckpoint>(result.load()); }
