#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "called_off.h"
#include "lane_stacks.h"
#include "lanes.h"
#include "unit.h"

// The dealing and the driving that the vector kernels share. A kernel is a class with
//   static constexpr int kLanes, kGroups;
//   static constexpr bool kStepsOnlyToBranches;  // see count_with
//   template <class Stride>
//   void step(int group, Mask* base, Stride stride, std::ptrdiff_t& top);
//   bool idle() const;  // whether no lane holds a node with a column left to visit
//   bool found_solution() const;  // whether a step so far completed a board
//   std::int64_t visits() const;  // the visits its steps made
// whose state the steps keep in registers. A step finds its group's fields from base, group 0's
// occupied columns: field f of group g lies (g * kFields + f) strides further. The stride is a
// std::integral_constant when the stacks' stride is one of kFixedStrides, so that every one of
// those addresses is the group's top and a constant, and a std::ptrdiff_t otherwise. A kernel's
// rounds run in a function compiled for its instructions that inlines run_rounds and all it
// calls (flatten): GCC inlines a step compiled for those instructions only into such a function,
// and a call per step would cost more than the step.

template <class Kernel>
using KernelStacks = LaneStacks<Kernel::kLanes, Kernel::kGroups>;

enum class Rounds { kWorking, kDone, kSolution, kFull };

// One step of each group in turn, each group's number a constant in its own copy of the step.
template <class Kernel, class Stride, int... kGroup>
inline void step_every_group(Kernel& lanes, Mask* base, Stride stride,
                             std::array<std::ptrdiff_t, sizeof...(kGroup)>& tops,
                             std::integer_sequence<int, kGroup...>) {
  (lanes.step(kGroup, base, stride, tops[kGroup]), ...);
}

// Steps every group until the rounds left run out, or until they are done, meet a solution or
// need more room. The kernel and the tops are copied into locals, which no call crosses, so that
// they stay in registers. The walk is done when every stack is empty and no lane holds a node,
// which the highest top, looked at every round for the room, tells first.
template <class Kernel, class Stride>
inline Rounds run_rounds_at(Kernel& kernel, KernelStacks<Kernel>& stacks,
                            std::uint32_t& rounds_left, Stride stride) {
  constexpr int kGroups = Kernel::kGroups;
  Kernel lanes = kernel;
  Mask* const base = stacks.entries(0);
  std::array<std::ptrdiff_t, kGroups> tops = stacks.tops();
  const std::ptrdiff_t room = stacks.capacity() - Kernel::kLanes;
  Rounds outcome = Rounds::kWorking;
  std::uint32_t rounds = rounds_left;
  for (; rounds > 0; --rounds) {
    const std::ptrdiff_t highest = *std::max_element(tops.begin(), tops.end());
    if (highest > room) [[unlikely]] {
      outcome = Rounds::kFull;
      break;
    }
    if (highest == 0 && lanes.idle()) [[unlikely]] {
      outcome = Rounds::kDone;
      break;
    }
    step_every_group(lanes, base, stride, tops, std::make_integer_sequence<int, kGroups>{});
    if (lanes.found_solution()) {
      outcome = Rounds::kSolution;
      break;
    }
  }
  kernel = lanes;
  stacks.tops() = tops;
  rounds_left = rounds;
  return outcome;
}

template <class Kernel, std::size_t kTier>
inline Rounds run_rounds_at_fixed(Kernel& kernel, KernelStacks<Kernel>& stacks,
                                  std::uint32_t& rounds_left) {
  return run_rounds_at(kernel, stacks, rounds_left,
                       std::integral_constant<std::ptrdiff_t, kFixedStrides[kTier]>{});
}

template <class Kernel>
inline Rounds run_rounds(Kernel& kernel, KernelStacks<Kernel>& stacks, std::uint32_t& rounds_left) {
  static_assert(kFixedStrides.size() == 3);
  switch (stacks.stride()) {
    case kFixedStrides[0]:
      return run_rounds_at_fixed<Kernel, 0>(kernel, stacks, rounds_left);
    case kFixedStrides[1]:
      return run_rounds_at_fixed<Kernel, 1>(kernel, stacks, rounds_left);
    case kFixedStrides[2]:
      return run_rounds_at_fixed<Kernel, 2>(kernel, stacks, rounds_left);
    default:
      return run_rounds_at(kernel, stacks, rounds_left, stacks.stride());
  }
}

template <class Kernel>
using RunRounds = Rounds (*)(Kernel&, KernelStacks<Kernel>&, std::uint32_t&);

// Counts the row visits below the units (which stand above the last row) with the kernel,
// whose rounds run_in_target runs, and tells whether any of their subtrees holds a solution.
// Returns nothing when called_off() answers true, which it is asked every kRoundsPerCheck
// rounds.
template <class Kernel>
std::optional<Count> count_with(std::int32_t n, std::span<const Unit> units,
                                const CalledOff& called_off, RunRounds<Kernel> run_in_target) {
  // One column outside the board at least, for the last-row test.
  assert(n >= 1 && n <= kMaxEngineBoard);
  const Mask outside = ~board_mask(n);
  // Fresh for every call: kept from call to call in each thread, they counted no faster.
  KernelStacks<Kernel> stacks;
  // A kernel that steps only to branches counts every child of a node when it makes the node,
  // and steps only into the children that have children of their own: the units' children are
  // counted here, and a unit whose children are all dead ends is done.
  std::int64_t dealt = 0;
  // Units are dealt out in turn, so that the groups get about the same work.
  for (std::size_t i = 0; i < units.size(); ++i) {
    const Unit& unit = units[i];
    if (unit.open == 0) continue;
    const Node node{unit.node.occupied | outside, unit.node.rising, unit.node.falling};
    assert(!on_last_row(node.occupied));  // its children must be row visits above the last row
    Mask to_step = unit.open;
    if constexpr (Kernel::kStepsOnlyToBranches) {
      dealt += std::popcount(unit.open);
      to_step = branching_columns(unit.open, open_for_grandchildren(node));
    }
    if (to_step == 0) continue;
    stacks.push(static_cast<int>(i % Kernel::kGroups), node.occupied, node.rising, node.falling,
                to_step);
  }

  Kernel kernel{};  // every lane idle, nothing counted
  std::uint32_t rounds_left = kRoundsPerCheck;
  for (;;) {
    switch (run_in_target(kernel, stacks, rounds_left)) {
      case Rounds::kSolution:
        return Count{.visits = 0, .found = true};
      case Rounds::kDone:
        return Count{.visits = dealt + kernel.visits(), .found = false};
      case Rounds::kFull:
        stacks.make_room();
        break;
      case Rounds::kWorking:
        if (called_off()) return std::nullopt;
        rounds_left = kRoundsPerCheck;
        break;
    }
  }
}
