/*
 * Ends the process with a given status once a bound has passed, from a detached sleeping thread
 * or, when none can start, from a SIGALRM handler.
 */
#include "bounded_exit.h"

#include <unistd.h>

#include <csignal>
#include <system_error>
#include <thread>

namespace {

// Carries the status to the handler, which receives only the signal's number.
volatile std::sig_atomic_t alarm_status = 0;

extern "C" void end_now(int) { ::_exit(alarm_status); }

}  // namespace

void end_within(std::chrono::seconds bound, int status) {
  try {
    std::thread([bound, status] {
      std::this_thread::sleep_for(bound);
      ::_exit(status);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the alarm clock serves, to the second.
    alarm_status = status;
    struct sigaction action {};
    action.sa_handler = end_now;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    ::alarm(static_cast<unsigned>(bound.count()));
  }
}
