#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How both programs read N, in one rule: skip blanks, tabs, line feeds, vertical tabs, form
// feeds and carriage returns; take one optional sign and the run of decimal digits after it; the
// first other character ends the number and stays unread. No digit gives 0, and values outside
// the 32-bit signed range are clamped to its ends. queens reads the number its input starts
// with; queens-cluster takes an argument that is such a number and nothing else.

inline constexpr int kEndOfText = std::char_traits<char>::eof();

// The white space the rule skips around a number.
constexpr bool is_number_blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_decimal_digit(int c) { return c >= '0' && c <= '9'; }

// What the rule read: the number, unless only white space was left before the end, with the sign
// it had ('+', '-', or none) and how many digits it was made of.
struct ScannedNumber {
  std::optional<std::int32_t> value;
  char sign = '\0';
  std::size_t digits = 0;
};

// Source: peek() gives the next character (as an unsigned char) or kEndOfText, advance()
// consumes it.
template <typename Source>
ScannedNumber scan_number(Source& source) {
  ScannedNumber scanned;
  while (is_number_blank(source.peek())) source.advance();
  if (source.peek() == kEndOfText) return scanned;
  if (source.peek() == '+' || source.peek() == '-') {
    scanned.sign = static_cast<char>(source.peek());
    source.advance();
  }
  // Past 2^31 the value only needs to stay past it, so it stops growing there.
  constexpr std::int64_t kSaturation = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  while (is_decimal_digit(source.peek())) {
    if (magnitude <= kSaturation) magnitude = magnitude * 10 + (source.peek() - '0');
    source.advance();
    ++scanned.digits;
  }
  const std::int64_t value = scanned.sign == '-' ? -magnitude : magnitude;
  if (value > INT32_MAX) {
    scanned.value = INT32_MAX;
  } else if (value < INT32_MIN) {
    scanned.value = INT32_MIN;
  } else {
    scanned.value = static_cast<std::int32_t>(value);
  }
  return scanned;
}

// Text as a source of the rule, to its end.
class TextSource {
 public:
  explicit TextSource(std::string_view text) : rest_(text) {}
  int peek() const { return rest_.empty() ? kEndOfText : static_cast<unsigned char>(rest_[0]); }
  void advance() { rest_.remove_prefix(1); }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// The number of a text that holds one number of the rule and nothing else: digits, after at most
// a "+", with white space around them; nothing for anything else ("-8", "8x", "+ 8", "").
std::optional<std::int32_t> whole_number(std::string_view text);
