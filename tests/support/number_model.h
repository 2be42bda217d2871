#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A second, independent statement of the rule that turns text into N, written for the tests:
// white space is skipped, one sign and the decimal digits after it are taken, the first other
// character ends the number; no digit gives 0; values outside 32 bits are clamped.
struct ModelRead {
  bool ended = false;      // nothing but white space was left
  std::int32_t value = 0;  // N, when not ended
  std::size_t next = 0;    // where the next read begins
};

ModelRead model_read(std::string_view text, std::size_t from);

// The first argument's value: the text up to its first NUL, read once; nothing gives 0.
std::int32_t model_argument(std::string_view text);
