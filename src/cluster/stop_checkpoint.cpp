#include "stop_checkpoint.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

// Far more than a checkpoint holds; names as long as the system takes.
constexpr std::size_t kTextRoom = 16 * 1024;
constexpr std::size_t kNameRoom = 512;

struct Text {
  std::array<char, kTextRoom> bytes{};
  std::size_t size = 0;
};

// Two texts: the thread that owns the search fills the one not in use, then switches, so the
// handler always reads a whole text. Texts change seconds apart, and a handler's write takes
// a fraction of a millisecond.
std::array<Text, 2> texts;
std::atomic<int> current{-1};
std::array<char, kNameRoom> temporary_name{};
std::array<char, kNameRoom> checkpoint_name{};
std::atomic<int> folder{-1};
std::atomic<int> result{static_cast<int>(StopCheckpoint::kNotWritten)};
std::atomic<bool> started{false};
// The handler's write and another writer's rename, kept apart (CheckpointRename): each sets
// its own flag and then looks at the other's, so at least one of them sees the other.
std::atomic<bool> handler_writing{false};
std::atomic<bool> renaming{false};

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

// Safe in a signal handler, unlike the standard library's sleeps.
void pause_briefly() {
  const timespec millisecond{0, 1000000};
  ::nanosleep(&millisecond, nullptr);
}

}  // namespace

void arm_stop_checkpoint(int folder_descriptor, const std::string& temporary,
                         const std::string& name) {
  if (temporary.size() >= kNameRoom || name.size() >= kNameRoom) return;
  std::memcpy(temporary_name.data(), temporary.c_str(), temporary.size() + 1);
  std::memcpy(checkpoint_name.data(), name.c_str(), name.size() + 1);
  // Each arming is a checkpoint of its own, with nothing offered or written yet.
  current.store(-1);
  result.store(static_cast<int>(StopCheckpoint::kNotWritten));
  handler_writing.store(false);
  started.store(false);
  folder.store(folder_descriptor);
}

void disarm_stop_checkpoint() {
  if (folder.load() < 0) return;
  if (started.exchange(true)) {
    while (result.load() == static_cast<int>(StopCheckpoint::kNotWritten)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  folder.store(-1);
}

void offer_stop_checkpoint(std::string_view text) {
  if (folder.load() < 0 || text.size() > kTextRoom) return;
  const int next = current.load() == 0 ? 1 : 0;
  std::memcpy(texts[static_cast<std::size_t>(next)].bytes.data(), text.data(), text.size());
  texts[static_cast<std::size_t>(next)].size = text.size();
  current.store(next);
}

void write_stop_checkpoint() {
  const int which = current.load();
  const int at = folder.load();
  if (at < 0 || which < 0 || started.exchange(true)) return;
  const int saved_errno = errno;
  handler_writing.store(true);
  while (renaming.load()) pause_briefly();
  const Text& text = texts[static_cast<std::size_t>(which)];
  bool written = false;
  ::unlinkat(at, temporary_name.data(), 0);  // left by a write that failed part-way
  const int descriptor = ::openat(at, temporary_name.data(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor >= 0) {
    written = write_all(descriptor, text.bytes.data(), text.size) &&
              ::renameat(at, temporary_name.data(), at, checkpoint_name.data()) == 0;
    written = ::fsync(descriptor) == 0 && written;
    written = ::close(descriptor) == 0 && written;
    if (!written) ::unlinkat(at, temporary_name.data(), 0);
    written = written && ::fsync(at) == 0;
  }
  // A handler that wrote nothing leaves the other writers free to write what it could not.
  if (!written) handler_writing.store(false);
  result.store(static_cast<int>(written ? StopCheckpoint::kWritten : StopCheckpoint::kFailed));
  errno = saved_errno;
}

StopCheckpoint stop_checkpoint_result() { return static_cast<StopCheckpoint>(result.load()); }

CheckpointRename::CheckpointRename() {
  renaming.store(true);
  allowed_ = !handler_writing.load();
  if (!allowed_) renaming.store(false);
}

CheckpointRename::~CheckpointRename() {
  if (allowed_) renaming.store(false);
}
