#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

#include "bitboard.h"

// The nodes waiting for a vector kernel's lanes: one stack per group of lanes, and one array per
// field, so that kLanes entries load as one vector. An entry is a node's three masks and what the
// kernel has still to visit below it (`open`), never nothing. Below each bottom lie kLanes
// sentinels, nodes with no queen, every square attacked on both diagonals and nothing to visit,
// which a step that reads below the bottom takes as idle lanes that visit nothing and put nothing
// back: their child, the same but shifted, has nothing open either, and is never taken for a
// full board or for a node on the last row.
//
// The stride, the distance from one field to the next, takes one of a few fixed values before it
// doubles, so that a kernel can be compiled for each: every entry it touches then lies at a fixed
// distance from its stack's top. Each is some entries more than a power of two, so that the
// fields of a step do not all fall on the same place of the cache's 4 KiB pages.
inline constexpr std::array<std::ptrdiff_t, 3> kFixedStrides = {(1 << 8) + 40, (1 << 12) + 40,
                                                                (1 << 16) + 40};

template <int kLanes, int kGroups>
class LaneStacks {
 public:
  enum Field { kOccupied, kRising, kFalling, kOpen };
  static constexpr int kFields = 4;

  LaneStacks() { grow(); }
  // A copy would point into the original's storage.
  LaneStacks(const LaneStacks&) = delete;
  LaneStacks& operator=(const LaneStacks&) = delete;

  // A group's occupied columns; every other field lies a whole number of strides further, and
  // the next group's fields kFields strides further.
  Mask* entries(int group) {
    return storage_.get() + static_cast<std::size_t>(group) * kFields * stride_ + kLanes;
  }
  std::ptrdiff_t stride() const { return static_cast<std::ptrdiff_t>(stride_); }
  int capacity() const { return static_cast<int>(stride_) - kLanes; }
  std::array<std::ptrdiff_t, kGroups>& tops() { return tops_; }

  void push(int group, Mask occupied, Mask rising, Mask falling, Mask open) {
    Mask* const at = entries(group) + tops_[group];
    at[kOccupied * stride()] = occupied;
    at[kRising * stride()] = rising;
    at[kFalling * stride()] = falling;
    at[kOpen * stride()] = open;
    ++tops_[group];
    make_room();
  }

  // A step touches only entries below its top + kLanes (on a stack shorter than kLanes, the
  // first 2 kLanes, which every capacity holds), and raises its top by kLanes at most: kLanes
  // entries of room above every top are enough for one more round.
  bool has_room() const {
    return *std::max_element(tops_.begin(), tops_.end()) + kLanes <= capacity();
  }

  void make_room() {
    while (!has_room()) grow();
  }

 private:
  void grow() {
    const auto next = std::upper_bound(kFixedStrides.begin(), kFixedStrides.end(),
                                       static_cast<std::ptrdiff_t>(stride_));
    const std::size_t wider =
        next != kFixedStrides.end() ? static_cast<std::size_t>(*next) : 2 * stride_ + 4 * kLanes;
    auto storage = std::make_unique<Mask[]>(kGroups * kFields * wider);
    for (int group = 0; group < kGroups; ++group) {
      for (int field = 0; field < kFields; ++field) {
        Mask* const to = storage.get() + (group * kFields + field) * wider;
        if (stride_ == 0) {
          std::fill_n(to, kLanes, field == kRising || field == kFalling ? ~Mask{0} : Mask{0});
        } else {
          std::copy_n(entries(group) + field * stride() - kLanes, kLanes + tops_[group], to);
        }
      }
    }
    storage_ = std::move(storage);
    stride_ = wider;
  }

  std::unique_ptr<Mask[]> storage_;
  std::size_t stride_ = 0;
  std::array<std::ptrdiff_t, kGroups> tops_{};  // word-wide, as the indices they are
};
