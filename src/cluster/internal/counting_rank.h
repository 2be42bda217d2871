#pragma once

#include <ostream>

#include "command_line.h"
#include "ending.h"
#include "job_clock.h"
#include "kernel.h"
#include "link.h"

// Every other rank: counts the parts rank 0 hands it, with the fastest kernel within cap, until
// rank 0 says stop, and ends with the status rank 0 gives. Writes no report; its one line, on
// lines, is why it ends the whole job: rank 0 gone or out of reach.
Ending count_parts(const ClusterOptions& options, VectorCap cap, Link& link, JobClock& clock,
                   std::ostream& lines);
