#pragma once

#include <ostream>

#include "kernel.h"

// The kernel for the value of QUEENS_MAX_ISA (null when it is not set), which caps the vector
// instructions the engine may use. Unset or empty: the fastest kernel this processor runs. A
// name the build does not know is reported on err, once, and then ignored.
Kernel kernel_for_setting(const char* max_isa, std::ostream& err);
