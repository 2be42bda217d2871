#pragma once

#include <atomic>
#include <cstdint>

#include "kernel.h"
#include "search_position.h"
#include "search_result.h"
#include "threads.h"

struct SearchOptions {
  int threads = 1;                   // at most; the calling thread is one of them
  Kernel kernel = Kernel::kOrdered;  // must run here
  // When given, kept at a lower bound of the moves counted so far, for readers on other
  // threads.
  std::atomic<std::int64_t>* progress = nullptr;
  // When given, kept at where the search stands.
  SearchPosition* position = nullptr;
  ThreadStarter start_thread = try_start_thread;
};

// Finds the first solution for a board of n (3 to kMaxEngineBoard) and the row visits the
// row-by-row search makes up to it. The answer is the same for any number of threads, any
// kernel, and any threads the system refuses to give.
SearchResult find_first_solution(std::int32_t n, const SearchOptions& options);
