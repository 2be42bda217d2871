#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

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

// Touched only by the thread that draws the line: which of kEndingSignals it takes (those not
// blocked before), and which of them have the handler.
std::array<bool, kEndingSignals.size()> taken{};
std::array<bool, kEndingSignals.size()> handled{};

// The terminal of standard error, opened anew for the handler alone, with writes that never
// wait. The flag is set on a descriptor of its own, never on descriptor 2: the shell and the
// other programs of the terminal share that one's flags.
std::atomic<int> erase_descriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Back to the start of the row the cursor is on, and from there to the end of the screen
// erased. The line leaves room after it for the terminal's echo of a control character (^C),
// so the cursor is still on the line's row, and whatever the echo wrote goes too.
constexpr char kErase[] = "\r\x1b[J";

int open_terminal_of_standard_error() {
  char name[256];
  if (ttyname_r(STDERR_FILENO, name, sizeof name) != 0) return -1;
  return open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Async-signal-safe calls only. The signal is blocked while this runs, so the one raised again
// ends the process as soon as it returns, with the default action.
extern "C" void erase_then_end(int signal) {
  const int saved_errno = errno;
  // Moved to the background since the line was drawn: the line is not where the cursor is, and
  // a write could stop the process (SIGTTOU).
  const int terminal = erase_descriptor.load();
  if (terminal >= 0 && in_foreground_of_standard_error()) {
    // One try: on a paused terminal (Ctrl-S) the write fails at once, and the line stays.
    if (::write(terminal, kErase, sizeof kErase - 1) < 0) {
    }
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

SignalErasure::SignalErasure(const SignalsLeftToTheLine* left) : enabled_(left != nullptr) {
  if (!enabled_) return;
  sigset_t set;
  sigemptyset(&set);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    taken[i] = sigismember(&left->mask_before(), kEndingSignals[i]) == 0;
    if (taken[i]) sigaddset(&set, kEndingSignals[i]);
  }
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

SignalErasure::~SignalErasure() { disarm(); }

void SignalErasure::arm(std::size_t /*columns: the erasing reaches the end of the screen*/) {
  if (!enabled_ || armed_) return;
  armed_ = true;
  erase_descriptor.store(open_terminal_of_standard_error());
  struct sigaction erase {};
  erase.sa_handler = erase_then_end;
  erase.sa_mask = ending_signals();  // one handler at a time
  erase.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (!taken[i]) continue;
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
  // Given up only now that no handler can use it; a handler runs on this thread alone.
  const int terminal = erase_descriptor.exchange(-1);
  if (terminal >= 0) close(terminal);
}

void SignalErasure::write(const std::function<void()>& draw_or_erase) { draw_or_erase(); }
