#pragma once

#include <atomic>
#include <cstdint>

#include "search/lane_counter.h"
#include "search/search_result.h"

// Finds the first solution for a board of n (4 to 50) and the row visits the row-by-row search
// makes up to it, with the given number of threads. The answer is the same for any number.
// When progress is given, it is kept at the moves counted so far (a lower bound) as the search
// goes; it is read from other threads. use_lanes counts in vector lanes, where the processor
// has them; the answer is the same either way.
SearchResult find_first_solution(std::int32_t n, int threads,
                                 std::atomic<std::int64_t>* progress = nullptr,
                                 bool use_lanes = lane_counter_available());
