#pragma once

#include <csignal>
#include <string>

// SIGTERM and SIGINT, which a scheduler sends before it ends or preempts a job, and a user's
// Ctrl-C: they are noted rather than obeyed at once, so that rank 0 can write its checkpoint
// first (stop_checkpoint.h, at once from the handler) and then end by the same signal.
void note_stop_signals();

// SIGCONT, which Open MPI's mpirun sends every rank as soon as it takes a SIGTERM or SIGINT, a
// second before it passes the signal on (and kills the ranks at once if a second signal comes
// meanwhile); it also ends a pause (SIGSTOP). From now on it makes the handler write the
// checkpoint kept ready (stop_checkpoint.h), at once: a stop that follows loses nothing, and
// anything else costs one write.
void write_checkpoint_on_continue();

// The signal noted, or 0.
int stop_signal();

// Forgets the signal noted. A job notes one once in its life; a test that stops one job after
// another starts each afresh.
void forget_stop_signal();

// The signal's name as the program says it: "SIGTERM".
std::string signal_name(int signal);

// Ends the process by the signal, as its default action would have.
[[noreturn]] void end_by_signal(int signal);

// Holds the stop signals and SIGCONT back on this thread while it lives; one that comes
// meanwhile is taken by another thread, or here once it ends.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t before_;
};
