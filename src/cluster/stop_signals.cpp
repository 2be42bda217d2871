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

}  // namespace

void note_stop_signals() {
  for (const int signal : kStopSignals) {
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

int stop_signal() { return noted; }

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
  sigset_t stop;
  sigemptyset(&stop);
  for (const int signal : kStopSignals) sigaddset(&stop, signal);
  pthread_sigmask(SIG_BLOCK, &stop, &before_);
}

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
