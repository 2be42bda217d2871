#pragma once

#include <ostream>

// Flushes out; false once any write to it has failed, so that the program can stop before it
// spends work on output that cannot be written.
bool flushed(std::ostream& out);

// Flushes out and returns the run's status, unless some write to out failed during the run:
// then it returns kStatusFailure, and says so once on err, so a lost output never passes for a
// good run. A run that ended in a failure (status 2 or 3) has said it already, the first one:
// a write that fails after it is the same run's failure, not a second one to tell.
int status_after_output(int status, std::ostream& out, std::ostream& err);
