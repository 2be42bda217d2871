#include "stop_signals.h"

#include <pthread.h>

#include <cstdlib>

#include "stop_checkpoint.h"

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT};

volatile std::sig_atomic_t noted = 0;

extern "C" void note(int signal) {
  if (noted == 0) noted = signal;
  write_stop_checkpoint();
}

extern "C" void write_early(int) { write_early_checkpoint(); }

// The signals whose handlers write the checkpoint: none of them interrupts another's handler on
// the same thread, which would wait for itself.
sigset_t writing_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kStopSignals) sigaddset(&set, signal);
  sigaddset(&set, SIGCONT);
  return set;
}

void handle(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = writing_signals();
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void note_stop_signals() {
  for (const int signal : kStopSignals) handle(signal, note, 0);
}

void write_checkpoint_on_continue() {
  // A pause ended is no reason for the calls it interrupted to fail.
  handle(SIGCONT, write_early, SA_RESTART);
}

int stop_signal() { return noted; }

void forget_stop_signal() { noted = 0; }

std::string signal_name(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "signal " + std::to_string(signal);
  }
}

void end_by_signal(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal);
  std::_Exit(128 + signal);  // should the signal be ignored after all
}

StopSignalsHeld::StopSignalsHeld() {
  const sigset_t held = writing_signals();
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
