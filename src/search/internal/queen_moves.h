#pragma once

#include "placement_stack.h"

// The search's writes to the board, the stack and the counters.

// Clears the whole board and the stack, and zeroes queens_placed and move_count.
void start_afresh();

// Pushes the placement, counts the queen, marks its cell, and writes its push line when the
// trace is on.
void place_queen(Placement placement);

// Pops the top placement, uncounts the queen, clears its cell, writes its pop line when the
// trace is on, and returns it.
Placement take_back_queen();
