#pragma once

#include "progress_reporter.h"

// Standard error, when it is a terminal that can show a progress line (one whose TERM is not
// "dumb"), looked at anew before each draw: its width (80 when it reports none), and whether
// the program is in its foreground job. Otherwise no target.
ProgressTarget progress_target_on_standard_error();
