#include "placement_stack.h"

#include <cstdlib>

// A stack made before main cannot report a failed allocation by throwing: nothing could catch
// it. With too little memory even a nothrow new can end the program, since it throws inside
// (the exception itself needing memory), so the storage comes from malloc, which only answers
// null. The stack is then made without room, and main says so.
PlacementStack::PlacementStack(std::int32_t capacity)
    : items_(static_cast<Placement*>(
          std::malloc(sizeof(Placement) * static_cast<std::size_t>(capacity)))),
      capacity_(items_ ? capacity : 0) {}
