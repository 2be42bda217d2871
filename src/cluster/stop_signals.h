#pragma once

#include <csignal>

// SIGTERM and SIGINT, which a scheduler sends before it ends or preempts a job, and a user's
// Ctrl-C: they are noted rather than obeyed at once, so that rank 0 can write its checkpoint
// first (stop_checkpoint.h, at once from the handler) and then end by the same signal.
void note_stop_signals();

// The signal noted, or 0.
int stop_signal();

// Ends the process by the signal, as its default action would have.
[[noreturn]] void end_by_signal(int signal);

// Holds the stop signals back on this thread while it lives; one that comes meanwhile is taken
// by another thread, or here once it ends.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t before_;
};
