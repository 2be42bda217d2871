#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// The signals that end the program from outside: SIGINT, SIGQUIT, SIGTERM and SIGHUP, and on
// Windows a console's Ctrl-C and Ctrl-Break; and on POSIX the one that stops it, SIGTSTP. While
// a progress line is shown on a terminal's standard error they erase it first, and then end the
// program just as they would have without the line (by the signal itself, so a shell reports
// 130, 131, 143 or 129), or stop it; once a stopped program is continued, the line is drawn
// anew. On POSIX the erasing goes through the terminal's descriptor that never waits, and is
// lost when the terminal's output is paused (Ctrl-S), so that a signal always acts at once.
// Without a line they keep the action they had; a signal the program was started ignoring
// stays ignored, and one it was started with blocked stays blocked.

// Some of those signals, a bit each, in the order the platform's own file lists them.
using LineSignalSet = std::uint32_t;

// While it lives, the thread that made it, and every thread that thread starts, leave those
// signals to the thread that draws the line, so that a handler never runs beside a draw. Made
// and ended on the same thread. Nothing on Windows, whose handler runs on a thread of its own.
class SignalsLeftToTheLine {
 public:
  SignalsLeftToTheLine();
  ~SignalsLeftToTheLine();
  SignalsLeftToTheLine(const SignalsLeftToTheLine&) = delete;
  SignalsLeftToTheLine& operator=(const SignalsLeftToTheLine&) = delete;

  // Those of the signals that were blocked before: the ones the program was started with
  // blocked, which stay blocked.
  LineSignalSet blocked_before() const { return blocked_before_; }

 private:
  LineSignalSet blocked_before_ = 0;
};

// Lives on the thread that draws the line, and takes there the signals that `left` leaves to
// it, except those that were blocked before; on POSIX their handlers write the erasing to the
// terminal's descriptor (-1 for none). Without `left` (the line is not on standard error) it
// does nothing at all.
class SignalErasure {
 public:
  SignalErasure(const SignalsLeftToTheLine* left, int terminal);
  ~SignalErasure();
  SignalErasure(const SignalErasure&) = delete;
  SignalErasure& operator=(const SignalErasure&) = delete;

  // A line of at most this many columns may be on the screen from now on.
  void arm(std::size_t columns);

  // No line is on the screen any more.
  void disarm();

  // Runs a write of the line, which no handler interrupts: on POSIX the signals wait until it
  // has ended; on Windows the handler, on its own thread, waits for it, and once the handler has
  // erased the line nothing more is written.
  void write(const std::function<void()>& draw_or_erase);

  // True, once, when a stop (Ctrl-Z) has erased the line since the last ask, and the program
  // has been continued: the line is no longer on the screen.
  bool erased_by_stop();

 private:
  bool enabled_;
  bool armed_ = false;
  LineSignalSet taken_ = 0;  // the signals its handlers take
};
