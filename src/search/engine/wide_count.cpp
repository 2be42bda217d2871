/*
 * Converts wide counts to and from decimal text, and narrows them to 64 bits, answering nothing
 * where a value does not fit.
 */
#include "wide_count.h"

#include <algorithm>
#include <limits>

std::string to_decimal(WideCount count) {
  std::string digits;
  // The body runs once even for zero, which gives "0" and not an empty string.
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(count % 10)));
    count /= 10;
  } while (count != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::optional<WideCount> from_decimal(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  constexpr WideCount kMost = ~WideCount{0};
  WideCount value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<WideCount>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently.
    if (value > (kMost - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::int64_t> to_int64(WideCount count) {
  if (count > static_cast<WideCount>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(count);
}
