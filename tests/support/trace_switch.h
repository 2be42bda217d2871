#pragma once

#include "search_state.h"

// Sets the search's trace switch for as long as it lives, and then puts back what it was, so that
// no test leaves the trace on for the tests after it.
class TraceSwitch {
 public:
  explicit TraceSwitch(bool on) : before_(trace_enabled) { trace_enabled = on; }
  ~TraceSwitch() { trace_enabled = before_; }
  TraceSwitch(const TraceSwitch&) = delete;
  TraceSwitch& operator=(const TraceSwitch&) = delete;

 private:
  bool before_;
};

// The switch's value when the tests' main began, before it switched the trace off as the
// program's main does.
extern bool trace_enabled_at_start;
