#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "unit.h"
#include "wide_count.h"

// One line of a job's progress on standard error, a whole line each time, since a job's standard
// error is a file: "queens-cluster: N = 46: 1.2e15 moves, 3:12:05, 9.6e13 moves/s, 32 ranks,
// 2048 threads, at 1 3 5 2 4 9 11 13". The moves are a lower bound of the final count, and the
// columns after "at" (1-based) are those of the latest part added up in search order. A count
// given its first solution says its share of the work before them (share, from ", ": ", 37.2 %
// ± 0.4, 11 min left"), and its last line, all of it counted, has no position.
std::string progress_log_line(std::int32_t n, WideCount moves, std::chrono::seconds elapsed,
                              double moves_per_second, int ranks, int threads,
                              std::span<const Column> position, const std::string& share = "");
