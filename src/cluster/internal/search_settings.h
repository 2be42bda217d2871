#pragma once

#include "parallel_search.h"

// How a rank counts: with the given threads and the fastest kernel this processor runs,
// capped by QUEENS_MAX_ISA as queens caps it (an unknown value is left to rank 0 to report).
SearchOptions search_settings(int threads);

// The value of QUEENS_MAX_ISA when it names no cap this build knows, for rank 0 to report.
const char* unknown_vector_cap();
