#pragma once

#include <ostream>

// The status of a run that lost its output, or could not read its input.
inline constexpr int kFailureStatus = 2;

// Flushes out; false once any write to it has failed, so that the program can stop before it
// spends work on output that cannot be written.
bool flushed(std::ostream& out);

// Flushes out and returns the run's status, unless some write to out failed during the run:
// then it says so once on err and returns 2, so a lost output never passes for a good run.
int status_after_output(int status, std::ostream& out, std::ostream& err);
