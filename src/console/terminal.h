#pragma once

#include "progress_reporter.h"

// Standard error, when it is a terminal that can show a progress line (one whose TERM is not
// "dumb"), with the terminal's width (80 when it reports none); otherwise no target.
ProgressTarget progress_target_on_standard_error();
