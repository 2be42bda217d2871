#pragma once

#include <cstdint>

// The search exactly as first written, kept as the reference for the fast engine: one move at a
// time, and every candidate square tested by reading the board (is_attacked). Leaves the same
// board, stack and counters as solve_queens, and writes the same trace.
bool solve_queens_step_by_step(std::int32_t n);
