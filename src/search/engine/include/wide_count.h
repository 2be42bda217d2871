#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Totals that can outgrow 64 bits: the row visits and moves of the largest boards. Nobody knows
// them from N = 44 up, and 2^63 moves is an hour of some 64,000 cores at N = 50; 2^128 is
// beyond the reach of any machine, so sums of these never wrap.
__extension__ typedef unsigned __int128 WideCount;

// Plain decimal digits, no sign, no separators.
std::string to_decimal(WideCount count);

// The value of plain decimal digits as to_decimal writes them (no sign, no leading zero but in
// "0" itself), or nothing for any other text or a value beyond 128 bits.
std::optional<WideCount> from_decimal(std::string_view digits);

// The count as a signed 64-bit number, or nothing when it does not fit.
std::optional<std::int64_t> to_int64(WideCount count);
