#pragma once

#include <cstdint>

// The board sizes both programs accept; the board and the placement stack are sized for the
// largest.
inline constexpr std::int32_t kMinBoardSize = 4;
inline constexpr std::int32_t kMaxBoardSize = 50;
