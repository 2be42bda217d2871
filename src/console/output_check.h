#pragma once

#include <ostream>

// Flushes out; false once any write to it has failed, so that the program can stop before it
// spends work on output that cannot be written.
bool flushed(std::ostream& out);

// Flushes out and returns the run's status, unless some write to out failed during the run:
// then it says so once on err and returns kStatusFailure, so a lost output never passes for a good
// run.
int status_after_output(int status, std::ostream& out, std::ostream& err);
