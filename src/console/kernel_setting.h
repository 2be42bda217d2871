#pragma once

#include <ostream>

#include "kernel.h"

// The cap on the vector instructions the engine may use, from the value of QUEENS_MAX_ISA (null
// when it is not set). Unset or empty: no cap. A name the build does not know is reported on
// err, once, on one line whatever it holds (escaped, and cut after 64 bytes), and then ignored:
// no cap either.
VectorCap cap_for_setting(const char* max_isa, std::ostream& err);
