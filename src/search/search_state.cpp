#include "search/search_state.h"

#include "search/board.h"
#include "search/placement_stack.h"

Board board{};
PlacementStack placement_stack(kMaxBoardSize);
std::int32_t queens_placed = 0;
std::int64_t move_count = 0;
bool trace_enabled = true;
std::atomic<std::int64_t> search_progress{0};
