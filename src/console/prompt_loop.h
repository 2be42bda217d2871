#pragma once

#include <istream>
#include <ostream>

#include "progress_reporter.h"

// The dialogue: banner, prompt, N, search and report, pass after pass. N comes from the first
// argument when there is one (one pass, then status 0), otherwise from the keyboard until the
// input ends (status 0). An N below 4 or above 50 ends the run with its message and status 1.
// During each search a progress line goes to the progress target, when there is one.
int run_prompt_loop(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                    const ProgressTarget& progress = {});
