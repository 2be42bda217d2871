#pragma once

#include <cstddef>
#include <functional>

#if !defined(_WIN32)
#include <signal.h>
#endif

// The signals that end the program from outside: SIGINT, SIGTERM and SIGHUP, and on Windows a
// console's Ctrl-C and Ctrl-Break. While a progress line is shown on a terminal's standard error
// they erase it first, and then end the program just as they would have without the line (by
// the signal itself, so a shell reports 130, 143 or 129). On POSIX the erasing goes through a
// descriptor of the terminal opened anew without blocking, and is skipped when the terminal's
// output is paused (Ctrl-S), so that a signal always ends the program at once. Without a line
// they keep the action they had; a signal the program was started ignoring stays ignored, and
// one it was started with blocked stays blocked.

// While it lives, the thread that made it, and every thread that thread starts, leave those
// signals to the thread that draws the line, so that a handler never runs beside a draw. Made
// and ended on the same thread. Nothing on Windows, whose handler runs on a thread of its own.
class SignalsLeftToTheLine {
 public:
  SignalsLeftToTheLine();
  ~SignalsLeftToTheLine();
  SignalsLeftToTheLine(const SignalsLeftToTheLine&) = delete;
  SignalsLeftToTheLine& operator=(const SignalsLeftToTheLine&) = delete;

#if !defined(_WIN32)
  // The signals that were blocked before: those the program was started with blocked.
  const sigset_t& mask_before() const { return previous_mask_; }

 private:
  sigset_t previous_mask_;
#endif
};

// Lives on the thread that draws the line, and takes there the signals that `left` leaves to
// it, except those that were blocked before. Without `left` (the line is not on standard error)
// it does nothing at all.
class SignalErasure {
 public:
  explicit SignalErasure(const SignalsLeftToTheLine* left);
  ~SignalErasure();
  SignalErasure(const SignalErasure&) = delete;
  SignalErasure& operator=(const SignalErasure&) = delete;

  // A line of at most this many columns may be on the screen from now on.
  void arm(std::size_t columns);

  // No line is on the screen any more.
  void disarm();

  // Runs a write of the line. On Windows the handler, on its own thread, waits for it to end,
  // and once the handler has erased the line nothing more is written.
  void write(const std::function<void()>& draw_or_erase);

 private:
  bool enabled_;
  bool armed_ = false;
};
