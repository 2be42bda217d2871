#pragma once

#include <cstdint>
#include <functional>

// Answers true once a kernel's work is no longer wanted.
using CalledOff = std::function<bool()>;

// Kernels ask every this many rounds of steps: often enough that a called-off batch stops
// within a fraction of a millisecond, rarely enough that asking costs nothing measurable.
inline constexpr std::uint32_t kRoundsPerCheck = 4096;
