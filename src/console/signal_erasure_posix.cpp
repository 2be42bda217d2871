#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>

#include "signal_erasure.h"
#include "terminal.h"

namespace {

constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

// Which of kEndingSignals have the handler; touched only by the thread that draws the line.
std::array<bool, kEndingSignals.size()> handled{};

// What the handler blanks: a count it may read at any moment, so it is an atomic without a lock.
std::atomic<std::size_t> erase_columns{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

constexpr std::array<char, 64> kBlanks = [] {
  std::array<char, 64> blanks{};
  blanks.fill(' ');
  return blanks;
}();

void write_to_standard_error(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Blanks the columns the line may cover and leaves the cursor where it began.
void blank_the_line() {
  write_to_standard_error("\r", 1);
  for (std::size_t left = erase_columns.load(); left > 0;) {
    const std::size_t piece = std::min(left, kBlanks.size());
    write_to_standard_error(kBlanks.data(), piece);
    left -= piece;
  }
  write_to_standard_error("\r", 1);
}

// Async-signal-safe calls only. The signal is blocked while this runs, so the one raised again
// ends the process as soon as it returns, with the default action.
extern "C" void erase_then_end(int signal) {
  const int saved_errno = errno;
  // Moved to the background since the line was drawn: the line is not where the cursor is, and
  // a write could stop the process (SIGTTOU).
  if (in_foreground_of_standard_error()) {
    blank_the_line();
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal, &default_action, nullptr);
  raise(signal);
  errno = saved_errno;
}

}  // namespace

SignalsLeftToTheLine::SignalsLeftToTheLine() {
  const sigset_t set = ending_signals();
  pthread_sigmask(SIG_BLOCK, &set, &previous_mask_);
}

SignalsLeftToTheLine::~SignalsLeftToTheLine() {
  pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

SignalErasure::SignalErasure(bool enabled) : enabled_(enabled) {
  if (!enabled_) return;
  const sigset_t set = ending_signals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

SignalErasure::~SignalErasure() { disarm(); }

void SignalErasure::arm(std::size_t columns) {
  if (!enabled_) return;
  erase_columns.store(columns);
  if (armed_) return;
  armed_ = true;
  struct sigaction erase {};
  erase.sa_handler = erase_then_end;
  erase.sa_mask = ending_signals();  // one handler at a time
  erase.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    struct sigaction previous {};
    // Only a default action is taken over: an ignored signal stays ignored.
    if (sigaction(kEndingSignals[i], nullptr, &previous) != 0) continue;
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
    handled[i] = sigaction(kEndingSignals[i], &erase, nullptr) == 0;
  }
}

void SignalErasure::disarm() {
  if (!armed_) return;
  armed_ = false;
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (handled[i]) sigaction(kEndingSignals[i], &default_action, nullptr);
    handled[i] = false;
  }
}

void SignalErasure::write(const std::function<void()>& draw_or_erase) { draw_or_erase(); }
