#pragma once

#include <atomic>
#include <cstdint>

#include "called_off.h"
#include "kernel.h"
#include "search_position.h"

// Queens on the board, which is also the 0-based row being filled.
extern std::int32_t queens_placed;

// Moves of the latest search: candidate squares tested plus backtrack steps. 64 bits, because
// every board from 32 up takes more moves than 32 bits can count.
extern std::int64_t move_count;

// Whether the search writes a push or pop line for every queen placed or taken back.
extern bool trace_enabled;

// The kernel the search counts with; the fastest that runs here unless main chooses another.
extern Kernel search_kernel;

// Moves counted so far by the search under way (a lower bound), for a progress display on
// another thread.
extern std::atomic<std::int64_t> search_progress;

// Where the search under way stands, for the same display.
extern SearchPosition search_position;

// Asked now and then by the threads of the search under way, when set: once it answers true the
// search stops, and solve_queens says it was called off.
extern CalledOff search_called_off;
