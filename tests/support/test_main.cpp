// The tests' main starts as the program's does, with the trace switched off, so that a search
// writes no push or pop line unless a test asks for them (TraceSwitch). Before every test the
// program-wide objects are put back as the program starts with them, so that no test depends on
// what the tests before it left.
#include <gtest/gtest.h>

#include "queen_moves.h"
#include "search_state.h"
#include "support/trace_switch.h"

bool trace_enabled_at_start = false;

namespace {

class ProgramStateAtEveryStart : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& /*test*/) override {
    start_afresh();
    trace_enabled = false;
    search_kernel = fastest_kernel();
    search_progress.store(0);
    search_called_off = {};
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  trace_enabled_at_start = trace_enabled;
  testing::UnitTest::GetInstance()->listeners().Append(new ProgramStateAtEveryStart);
  return RUN_ALL_TESTS();
}
