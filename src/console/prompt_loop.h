#pragma once

#include <functional>
#include <istream>
#include <ostream>

#include "number_reading.h"
#include "progress_reporter.h"

// The streams of the dialogue, and what tells the keyboard's end from a failed read.
struct ConsoleStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  InputStopCheck why_input_stopped = [] { return InputStop{}; };
  ProgressTarget progress = {};  // where each search shows its progress line, if anywhere
  // Asked now and then while a search runs, from any of its threads: whether nobody can read
  // `out` any more. Once it answers true the search stops, and the run ends as a write to `out`
  // would then end it: first meet_lost_reader (SIGPIPE), then status 2 with `out` failed.
  std::function<bool()> reader_gone = {};
  std::function<void()> meet_lost_reader = [] {};
};

// The dialogue: banner, prompt, N, search and report, pass after pass. N comes from the first
// argument when there is one (one pass, then status 0), otherwise from the keyboard until the
// input ends (status 0). An N below 4 or above 50 ends the run with its message and status 1.
// Output that could not be written ends the run at once with status 2, before any further read
// or search; so does a failed read, and a search that nobody can read the report of any more
// (reader_gone). A search that ends without a solution, a fault of the program, ends it with
// status 3. Each of these says one line on err, for the first failure only: a write that fails
// after a failed read is the same run's failure. The statuses are named in exit_status.h.
int run_prompt_loop(int argc, const char* const* argv, const ConsoleStreams& console);
