#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>

#include "signal_erasure.h"
#include "terminal_posix.h"

namespace {

// The signals that end the program, and the one that stops it, last.
constexpr std::array<int, 5> kLineSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

constexpr LineSignalSet kAllLineSignals = (LineSignalSet{1} << kLineSignals.size()) - 1;

bool holds(LineSignalSet set, std::size_t i) { return (set >> i & 1) != 0; }

sigset_t signals_in(LineSignalSet set) {
  sigset_t signals;
  sigemptyset(&signals);
  for (std::size_t i = 0; i < kLineSignals.size(); ++i) {
    if (holds(set, i)) sigaddset(&signals, kLineSignals[i]);
  }
  return signals;
}

sigset_t line_signals() { return signals_in(kAllLineSignals); }

// Touched only by the thread that draws the line: which of kLineSignals have the handler.
std::array<bool, kLineSignals.size()> handled{};

// The terminal's descriptor that never waits; the handlers run on the line's thread alone.
std::atomic<int> erase_descriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<bool> stopped_and_continued{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Back to the start of the line's row, where each draw leaves the cursor (or two columns on,
// after the echo of ^C), and from there to the end of the screen erased: the line, the echo,
// and the rows that a terminal narrowed since the draw has wrapped the line onto.
constexpr char kErase[] = "\r\x1b[J";

// Async-signal-safe calls only, here and in the handlers.
void erase_in_foreground() {
  const int terminal = erase_descriptor.load();
  // Moved to the background since the line was drawn: the line is not where the cursor is, and
  // a write could stop the process (SIGTTOU).
  if (terminal < 0 || !in_foreground_of(terminal)) return;
  // One try: on a paused terminal (Ctrl-S) the write fails at once, and the line stays.
  if (::write(terminal, kErase, sizeof kErase - 1) < 0) {
  }
}

void set_action(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = line_signals();  // one handler at a time
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// The signal is blocked while this runs, so the one raised again ends the process as soon as it
// returns, with the default action.
extern "C" void erase_then_end(int signal) {
  const int saved_errno = errno;
  erase_in_foreground();
  set_action(signal, SIG_DFL);
  raise(signal);
  errno = saved_errno;
}

// Unblocked for the raise, SIGTSTP stops the process inside this handler, which goes on once the
// process is continued (SIGCONT), and takes the signal over again.
extern "C" void erase_then_stop(int signal) {
  const int saved_errno = errno;
  erase_in_foreground();
  set_action(signal, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  raise(signal);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  set_action(signal, erase_then_stop);
  stopped_and_continued.store(true);
  errno = saved_errno;
}

// Blocks the signals the line's thread takes while it lives, on that thread: no handler runs in
// the middle of a write of the line, nor while the handlers are put in place or taken away.
class HandlersHeldOff {
 public:
  explicit HandlersHeldOff(LineSignalSet taken) {
    const sigset_t signals = signals_in(taken);
    pthread_sigmask(SIG_BLOCK, &signals, &before_);
  }
  ~HandlersHeldOff() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  HandlersHeldOff(const HandlersHeldOff&) = delete;
  HandlersHeldOff& operator=(const HandlersHeldOff&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

SignalsLeftToTheLine::SignalsLeftToTheLine() {
  const sigset_t set = line_signals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &set, &before);
  for (std::size_t i = 0; i < kLineSignals.size(); ++i) {
    if (sigismember(&before, kLineSignals[i]) == 1) blocked_before_ |= LineSignalSet{1} << i;
  }
}

SignalsLeftToTheLine::~SignalsLeftToTheLine() {
  const sigset_t blocked_here = signals_in(kAllLineSignals & ~blocked_before_);
  pthread_sigmask(SIG_UNBLOCK, &blocked_here, nullptr);
}

SignalErasure::SignalErasure(const SignalsLeftToTheLine* left, int terminal)
    : enabled_(left != nullptr) {
  if (!enabled_) return;
  taken_ = kAllLineSignals & ~left->blocked_before();
  erase_descriptor.store(terminal);
  stopped_and_continued.store(false);
  const sigset_t taken = signals_in(taken_);
  pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
}

SignalErasure::~SignalErasure() {
  disarm();
  if (enabled_) erase_descriptor.store(-1);
}

void SignalErasure::arm(std::size_t /*columns: the erasing reaches the end of the screen*/) {
  if (!enabled_ || armed_) return;
  const HandlersHeldOff held_off(taken_);
  armed_ = true;
  for (std::size_t i = 0; i < kLineSignals.size(); ++i) {
    const int signal = kLineSignals[i];
    if (!holds(taken_, i)) continue;
    struct sigaction previous {};
    // Only a default action is taken over: an ignored signal stays ignored.
    if (sigaction(signal, nullptr, &previous) != 0) continue;
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
    set_action(signal, signal == SIGTSTP ? erase_then_stop : erase_then_end);
    handled[i] = true;
  }
}

void SignalErasure::disarm() {
  if (!armed_) return;
  const HandlersHeldOff held_off(taken_);
  armed_ = false;
  for (std::size_t i = 0; i < kLineSignals.size(); ++i) {
    if (handled[i]) set_action(kLineSignals[i], SIG_DFL);
    handled[i] = false;
  }
}

void SignalErasure::write(const std::function<void()>& draw_or_erase) {
  const HandlersHeldOff held_off(taken_);
  draw_or_erase();
}

bool SignalErasure::erased_by_stop() { return stopped_and_continued.exchange(false); }
