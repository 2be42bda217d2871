#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>

#include "descriptor_output.h"
#include "standard_output.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr Clock::duration kLookEvery = std::chrono::milliseconds(250);

}  // namespace

StandardOutput::StandardOutput()
    : device_(std::make_unique<DescriptorOutput>(STDOUT_FILENO)),
      before_(std::cout.rdbuf(device_.get())) {
  // A file grown to the size limit (ulimit -f) fails the write (EFBIG), as a full disk does,
  // instead of ending the program by SIGXFSZ without a word. Only a default action is changed.
  struct sigaction previous {};
  if (sigaction(SIGXFSZ, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
      previous.sa_handler == SIG_DFL) {
    std::signal(SIGXFSZ, SIG_IGN);
  }
}

StandardOutput::~StandardOutput() {
  std::cout.flush();
  std::cout.rdbuf(before_);
}

bool standard_output_abandoned() {
  static std::atomic<Clock::rep> next_look{Clock::rep{}};
  const Clock::rep now = Clock::now().time_since_epoch().count();
  Clock::rep due = next_look.load(std::memory_order_relaxed);
  if (now < due) return false;
  // One thread looks; the others go on until the next time.
  if (!next_look.compare_exchange_strong(due, now + kLookEvery.count())) return false;
  return reader_gone(STDOUT_FILENO);
}

// A write to a pipe or a socket without a reader sends the writing thread SIGPIPE; so does this.
// A write to a terminal hung up fails (EIO) without a signal, as any failed write.
void meet_abandoned_output() {
  struct stat output {};
  if (fstat(STDOUT_FILENO, &output) == 0 && !S_ISFIFO(output.st_mode) &&
      !S_ISSOCK(output.st_mode)) {
    return;
  }
  std::raise(SIGPIPE);
}
