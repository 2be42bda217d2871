/*
 * Defines the state shared by the search and its callers; the stack's storage and the kernel are
 * settled before main.
 */
#include "search_state.h"

#include "board.h"
#include "placement_stack.h"

Board board{};
PlacementStack placement_stack(kMaxBoardSize);
std::int32_t queens_placed = 0;
std::int64_t move_count = 0;
bool trace_enabled = true;
Kernel search_kernel = fastest_kernel();
std::atomic<std::int64_t> search_progress{0};
SearchPosition search_position;
CalledOff search_called_off;
