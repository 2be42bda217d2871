#pragma once

#include <ostream>

// Flushes out and returns the run's status, unless some write to out failed during the run:
// then it says so once on err and returns 2, so a lost output never passes for a good run.
int status_after_output(int status, std::ostream& out, std::ostream& err);
