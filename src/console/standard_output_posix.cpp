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
      before_(std::cout.rdbuf(device_.get())) {}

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

// A write to a pipe without a reader sends the writing thread SIGPIPE; so does this.
void meet_abandoned_output() { std::raise(SIGPIPE); }
