#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

// One placed queen, counted from 0.
struct Placement {
  std::int32_t row;
  std::int32_t column;
};

// A fixed-room stack of placements. Neither push nor pop checks its bound: the search keeps
// count within N, and N within the room.
class PlacementStack {
 public:
  // Without room (capacity 0) when its storage cannot be had.
  explicit PlacementStack(std::int32_t capacity);

  void push(Placement placement) { items_[count_++] = placement; }
  Placement pop() { return items_[--count_]; }
  void clear() { count_ = 0; }

  std::int32_t count() const { return count_; }
  std::int32_t capacity() const { return capacity_; }
  // The record at index, 0 being the bottom of the stack; index must be below count().
  const Placement& at(std::int32_t index) const { return items_[index]; }

 private:
  struct GiveBack {
    void operator()(Placement* items) const { std::free(items); }
  };
  std::unique_ptr<Placement[], GiveBack> items_;
  std::int32_t count_ = 0;
  std::int32_t capacity_;
};

// The one stack of the program, with room for one placement per row of the largest board.
extern PlacementStack placement_stack;
