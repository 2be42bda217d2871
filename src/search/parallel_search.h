#pragma once

#include <atomic>
#include <cstdint>

#include "search/search_result.h"

// Finds the first solution for a board of n (4 to 50) and the row visits the row-by-row search
// makes up to it, with the given number of threads. The answer is the same for any number.
// When progress is given, it is kept at the moves counted so far (a lower bound) as the search
// goes; it is read from other threads.
SearchResult find_first_solution(std::int32_t n, int threads,
                                 std::atomic<std::int64_t>* progress = nullptr);
