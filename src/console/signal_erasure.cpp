#include "signal_erasure.h"

#include <algorithm>
#include <array>
#include <atomic>

#if defined(_WIN32)
#include <windows.h>

#include <mutex>
#else
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// What the handler blanks: a count it may read at any moment, so it is an atomic without a lock.
std::atomic<std::size_t> erase_columns{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

constexpr std::array<char, 64> kBlanks = [] {
  std::array<char, 64> blanks{};
  blanks.fill(' ');
  return blanks;
}();

// With the platform's own unbuffered write, which a handler may call.
void write_to_standard_error(const char* text, std::size_t length);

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

}  // namespace

#if defined(_WIN32)

namespace {

// Held by every write of the line and by the handler, which runs on a thread of its own.
std::mutex line_mutex;
bool line_ended = false;  // the handler has erased the line for good

void write_to_standard_error(const char* text, std::size_t length) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  WriteFile(err, text, static_cast<DWORD>(length), &written, nullptr);
}

BOOL WINAPI erase_then_end(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    const std::lock_guard lock(line_mutex);
    if (!line_ended) {
      blank_the_line();
      line_ended = true;
    }
  }
  return FALSE;  // the system's own handler, next in line, ends the process as before
}

}  // namespace

SignalsLeftToTheLine::SignalsLeftToTheLine() = default;
SignalsLeftToTheLine::~SignalsLeftToTheLine() = default;

SignalErasure::SignalErasure(bool enabled) : enabled_(enabled) {}

SignalErasure::~SignalErasure() { disarm(); }

void SignalErasure::arm(std::size_t columns) {
  if (!enabled_) return;
  erase_columns.store(columns);
  if (!armed_) armed_ = SetConsoleCtrlHandler(erase_then_end, TRUE) != 0;
}

void SignalErasure::disarm() {
  if (!armed_) return;
  SetConsoleCtrlHandler(erase_then_end, FALSE);
  armed_ = false;
}

void SignalErasure::write(const std::function<void()>& draw_or_erase) {
  if (!enabled_) {
    draw_or_erase();
    return;
  }
  const std::lock_guard lock(line_mutex);
  if (!line_ended) draw_or_erase();
}

#else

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

// A terminal that is not the controlling one has no background to keep out of.
bool in_foreground_of_standard_error() {
  const pid_t group = tcgetpgrp(STDERR_FILENO);
  return group == -1 || group == getpgrp();
}

void write_to_standard_error(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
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

#endif
