// The tests' main starts as the program's does, with the trace switched off, so that a search
// writes no push or pop line unless a test asks for them (TraceSwitch).
#include <gtest/gtest.h>

#include "search_state.h"
#include "support/trace_switch.h"

bool trace_enabled_at_start = false;

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  trace_enabled_at_start = trace_enabled;
  trace_enabled = false;
  return RUN_ALL_TESTS();
}
