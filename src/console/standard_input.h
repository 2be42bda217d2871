#pragma once

#include "number_reading.h"

// Why standard input's C stream (the one beneath std::cin) gave no character, asked right after
// it did: only the C stream tells a failed read from the end of input. An interrupted read, and
// a non-blocking input with no data yet, are waited out here (poll, not a spin); both then read
// on.
InputStop why_standard_input_stopped();
