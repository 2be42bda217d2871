/*
 * Converts 128-bit counts to decimal text and back, and to signed 64 bits, giving nothing where a
 * value would not fit.
 */
#include "wide_count.h"

#include <algorithm>
#include <limits>

std::string to_decimal(WideCount count) {
  std::string digits;
  // Runs once even for zero, which gives "0"; 120 comes out as "021" until reversed.
  do {
    digits.push_back(static_cast<char>('0' + (count % 10).low()));
    count /= 10;
  } while (count != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::optional<WideCount> from_decimal(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  constexpr WideCount kMost = WideCount::max();
  WideCount value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const WideCount digit = c - '0';
    // The step below would wrap past kMost unnoticed, so the limit is checked first, by a division
    // that cannot overflow.
    if (value > (kMost - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::int64_t> to_int64(WideCount count) {
  constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (count.high() != 0 || count.low() > kMost) return std::nullopt;
  return static_cast<std::int64_t>(count.low());
}
