#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

#include "called_off.h"
#include "count.h"
#include "kernel.h"
#include "search_position.h"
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
  // When given, asked every few milliseconds on every thread; once it answers true the search
  // stops and gives no answer.
  CalledOff called_off = {};
};

// Finds the first solution for a board of n (3 to kMaxEngineBoard) and the row visits the
// row-by-row search makes up to it. The answer is the same for any number of threads, any
// kernel, and any threads the system refuses to give.
Count find_first_solution(std::int32_t n, const SearchOptions& options);

// The same within the subtree below the node that queens in the columns of path make (rows 0 to
// path.size() - 1; a node_of_path with an open column, standing above row n - 2): visits counts
// the row visits below that node up to its subtree's first solution, or all of them, and columns
// start with path. Nothing when called off.
std::optional<Count> find_first_solution_below(std::int32_t n, std::span<const Column> path,
                                               const SearchOptions& options);
