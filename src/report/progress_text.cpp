/*
 * Formats counts and durations for display through fixed local buffers, returning each as a new
 * string.
 */
#include "progress_text.h"

#include <cmath>
#include <cstdio>

std::string short_count(double count) {
  char text[32];
  if (count < 100000) {
    std::snprintf(text, sizeof text, "%.0f", count);
  } else {
    int exponent = static_cast<int>(std::floor(std::log10(count)));
    double mantissa = count / std::pow(10.0, exponent);
    // 999999 has mantissa 9.99999, which becomes 0.999999 with exponent 6 and prints as 1.0e6.
    if (mantissa >= 9.95) {  // rounds up to 10.0
      mantissa /= 10;
      ++exponent;
    }
    std::snprintf(text, sizeof text, "%.1fe%d", mantissa, exponent);
  }
  return text;
}

std::string clock_time(std::chrono::seconds elapsed) {
  const long long total = elapsed.count();
  char text[32];
  if (total < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  } else {
    // 3725 seconds give 1, 62 % 60 = 2 and 5: 1:02:05.
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  }
  return text;
}
