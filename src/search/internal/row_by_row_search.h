#pragma once

#include <cstdint>

// The search one move at a time, exactly as the moves are counted, with every push and pop on
// the board and the stack (and in the trace). Attacks are looked up in bitmasks rather than on
// the board. Expects a fresh start (start_afresh) and 1 <= n <= 50; false when there is no
// solution.
bool solve_row_by_row(std::int32_t n);
