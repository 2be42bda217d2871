#include "placement_stack.h"

PlacementStack::PlacementStack(std::int32_t capacity)
    : items_(new Placement[static_cast<std::size_t>(capacity)]), capacity_(capacity) {}
