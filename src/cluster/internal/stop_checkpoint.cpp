#include "stop_checkpoint.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "descriptor.h"

namespace {

// Far more than a checkpoint holds; names as long as the system takes.
constexpr std::size_t kTextRoom = 16 * 1024;
constexpr std::size_t kNameRoom = 512;

struct Text {
  std::array<char, kTextRoom> bytes{};
  std::size_t size = 0;
  std::uint32_t generation = 0;
};

// Three texts: the one offered last (current), the one a handler reads (reading), and one more,
// which the thread that owns the search fills before it makes that one current. So a handler
// always reads a whole text, however often the texts change and however long its write takes.
constexpr int kTexts = 3;
constexpr int kNone = -1;
std::array<Text, kTexts> texts;
std::atomic<int> current{kNone};
std::atomic<int> reading{kNone};
std::uint32_t generations = 0;  // the thread that owns the search's alone

std::array<char, kNameRoom> temporary_name{};
std::array<char, kNameRoom> checkpoint_name{};
std::array<char, kNameRoom> lock_name_{};
std::atomic<int> folder{-1};
std::atomic<int> result{static_cast<int>(StopCheckpoint::kNotWritten)};
std::atomic<int> error{0};
std::atomic<bool> stop_begun{false};
// One handler writes at a time, whichever threads the signals come to.
std::atomic<bool> handler_busy{false};
// The generation the file holds, as far as the writers here have put it there.
std::atomic<std::uint32_t> on_disk{0};
// A handler's write and another writer's rename, kept apart (CheckpointRename): each sets its
// own flag and then looks at the other's, so at least one of them sees the other.
std::atomic<bool> handler_writing{false};
std::atomic<bool> renaming{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

// Generations count up and may wrap: a is newer than b when it lies less than half the range
// ahead of it.
bool newer(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

// Safe in a signal handler, unlike the standard library's sleeps.
void pause_briefly() {
  const timespec millisecond{0, 1000000};
  ::nanosleep(&millisecond, nullptr);
}

// The text offered last, marked as read so that the thread that owns the search leaves it be;
// kNone when nothing was offered.
int take_current() {
  int which = kNone;
  do {
    which = current.load();
    reading.store(which);
  } while (which != kNone && current.load() != which);
  return which;
}

// Writes the text in the folder at: a new file, renamed over the checkpoint, then synced with
// its folder. 0, or the errno value of the step that failed.
int write_text(int at, const Text& text) {
  ::unlinkat(at, temporary_name.data(), 0);  // left by a write that failed part-way
  Descriptor file(::openat(at, temporary_name.data(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return errno;
  int failure = 0;
  if (!write_all(file.get(), {text.bytes.data(), text.size})) failure = errno != 0 ? errno : EIO;
  if (failure == 0 && ::renameat(at, temporary_name.data(), at, checkpoint_name.data()) != 0) {
    failure = errno;
  }
  if (failure == 0 && ::fsync(file.get()) != 0) failure = errno;
  if (const int closed = file.close(); closed != 0 && failure == 0) failure = closed;
  if (failure != 0) {
    ::unlinkat(at, temporary_name.data(), 0);
    return failure;
  }
  return ::fsync(at) == 0 ? 0 : errno;
}

// Holds the handlers' turn while it lives: one handler writes at a time, whichever threads the
// signals come to, and a handler keeps errno as it found it.
class HandlerTurn {
 public:
  // waits: whether to wait for a handler writing already, or to do without a turn.
  explicit HandlerTurn(bool waits) : saved_errno_(errno) {
    while (handler_busy.exchange(true)) {
      if (!waits) return;
      pause_briefly();
    }
    held_ = true;
  }
  ~HandlerTurn() {
    if (!held_) return;
    reading.store(kNone);
    errno = saved_errno_;
    handler_busy.store(false);
  }
  HandlerTurn(const HandlerTurn&) = delete;
  HandlerTurn& operator=(const HandlerTurn&) = delete;

  bool held() const { return held_; }

 private:
  int saved_errno_;
  bool held_ = false;
};

// Keeps the other writer's renames out from now on, once a rename in progress has ended.
void keep_renames_out() {
  handler_writing.store(true);
  while (renaming.load()) pause_briefly();
}

}  // namespace

void arm_stop_checkpoint(int folder_descriptor, const std::string& temporary,
                         const std::string& name, const std::string& lock_name) {
  for (const std::string* text : {&temporary, &name, &lock_name}) {
    if (text->size() >= kNameRoom) return;
  }
  std::memcpy(temporary_name.data(), temporary.c_str(), temporary.size() + 1);
  std::memcpy(checkpoint_name.data(), name.c_str(), name.size() + 1);
  std::memcpy(lock_name_.data(), lock_name.c_str(), lock_name.size() + 1);
  // Each arming is a checkpoint of its own, with nothing offered or written yet.
  current.store(kNone);
  reading.store(kNone);
  generations = 0;
  on_disk.store(0);
  result.store(static_cast<int>(StopCheckpoint::kNotWritten));
  error.store(0);
  handler_writing.store(false);
  stop_begun.store(false);
  folder.store(folder_descriptor);
}

void disarm_stop_checkpoint() {
  folder.store(-1);
  while (handler_busy.load()) pause_briefly();
}

std::uint32_t offer_stop_checkpoint(std::string_view text) {
  if (folder.load() < 0 || text.size() > kTextRoom) return 0;
  const int now = current.load();
  const int read = reading.load();
  int next = 0;
  while (next == now || next == read) ++next;
  Text& slot = texts[static_cast<std::size_t>(next)];
  std::memcpy(slot.bytes.data(), text.data(), text.size());
  slot.size = text.size();
  slot.generation = ++generations;
  if (slot.generation == 0) slot.generation = ++generations;  // 0 is nothing's
  current.store(next);
  return slot.generation;
}

void write_stop_checkpoint() {
  const HandlerTurn turn(true);
  const int at = folder.load();
  const int which = at < 0 ? kNone : take_current();
  if (which == kNone || stop_begun.exchange(true)) return;
  keep_renames_out();
  const Text& text = texts[static_cast<std::size_t>(which)];
  const int failure = write_text(at, text);
  if (failure == 0) {
    on_disk.store(text.generation);
    ::unlinkat(at, lock_name_.data(), 0);
  }
  error.store(failure);
  result.store(static_cast<int>(failure == 0 ? StopCheckpoint::kWritten : StopCheckpoint::kFailed));
  if (failure != 0) {
    // Nothing written: the other writer is free to write what this could not, and another
    // stop signal tries again.
    handler_writing.store(false);
    stop_begun.store(false);
  }
}

void write_early_checkpoint() {
  if (stop_begun.load()) return;
  const HandlerTurn turn(false);  // a handler writing already serves as well
  if (!turn.held() || stop_begun.load()) return;
  const int at = folder.load();
  const int which = at < 0 ? kNone : take_current();
  if (which == kNone) return;
  keep_renames_out();
  // Checked once the rename in progress is over: it may have put this text in place.
  const Text& text = texts[static_cast<std::size_t>(which)];
  if (newer(text.generation, on_disk.load()) && write_text(at, text) == 0) {
    on_disk.store(text.generation);
  }
  handler_writing.store(false);
}

StopCheckpoint stop_checkpoint_result() { return static_cast<StopCheckpoint>(result.load()); }

int stop_checkpoint_error() { return error.load(); }

bool stop_checkpoint_begun() { return folder.load() >= 0 && stop_begun.load(); }

CheckpointRename::CheckpointRename(std::uint32_t generation) : generation_(generation) {
  armed_ = folder.load() >= 0;
  if (!armed_) {
    allowed_ = true;
    return;
  }
  for (;;) {
    renaming.store(true);
    if (!handler_writing.load()) break;
    renaming.store(false);
    if (stop_begun.load()) return;
    pause_briefly();  // an early write, soon done
  }
  allowed_ = !stop_begun.load() && newer(generation_, on_disk.load());
  if (!allowed_) renaming.store(false);
}

CheckpointRename::~CheckpointRename() {
  if (armed_ && allowed_) renaming.store(false);
}

void CheckpointRename::renamed() {
  if (armed_ && allowed_) on_disk.store(generation_);
}
