#pragma once

#include <cstdint>

#include "batch_counter.h"
#include "count.h"

// The engine's search for the first solution on one thread, its batches counted by the given
// way of counting in lanes rather than by a kernel the program would choose: the same units, the
// same batches and the same answer as find_first_solution on one thread.
Count find_first_solution_counting_by(std::int32_t n, const LaneCounter& counter);
