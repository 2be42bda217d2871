#pragma once

#include <ostream>

// Flushes out; false once any write to it has failed, so that the program can stop before it
// spends work on output that cannot be written.
bool flushed(std::ostream& out);

// Flushes out and returns the run's status, unless some write to out failed during the run:
// then it says so once on err and returns kStatusFailure, so a lost output never passes for a good
// run. A run that ended with kStatusFailure while out was still good has said on err what failed
// (a read): a write that fails after that is no second failure to tell, since one failure gets
// one line, the first.
int status_after_output(int status, std::ostream& out, std::ostream& err);
