/*
 * Records the first SIGTERM or SIGINT and writes the stop checkpoint inside the handler; the
 * process runs on until end_by_signal is called.
 */
#include "stop_signals.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "stop_checkpoint.h"

namespace {

volatile std::sig_atomic_t noted = 0;

extern "C" void note(int signal) {
  if (noted == 0) noted = signal;
  write_stop_checkpoint();
}

}  // namespace

void note_stop_signals() {
  for (const int signal : {SIGTERM, SIGINT}) {
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

int stop_signal() { return noted; }

void end_by_signal(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  // SIGTERM is 15, so the status would be 143, as a shell reports it.
  std::_Exit(128 + signal);  // should the signal be blocked
}
