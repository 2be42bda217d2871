/*
 * Reads numbers with string operations, so digits of any length can be clamped without overflow.
 * The caller hands next back as from to continue in the same text.
 */
#include "support/number_model.h"

#include <string>

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
constexpr std::string_view kDigits = "0123456789";

// Compares digit strings without leading zeros by length, then as text, so no arithmetic can
// overflow however long they are.
bool greater(std::string_view digits, std::string_view limit) {
  if (digits.size() != limit.size()) return digits.size() > limit.size();
  return digits > limit;
}

}  // namespace

ModelRead model_read(std::string_view text, std::size_t from) {
  ModelRead read;
  std::size_t at = text.find_first_not_of(kWhiteSpace, from);
  if (at == std::string_view::npos) {
    read.ended = true;
    read.next = text.size();
    return read;
  }
  bool negative = false;
  // Takes one sign at most: in "+-3" the minus ends the number, giving 0 with next at the minus.
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  std::size_t end = text.find_first_not_of(kDigits, at);
  if (end == std::string_view::npos) end = text.size();
  std::string_view digits = text.substr(at, end - at);
  read.next = end;
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  if (digits.empty()) return read;
  // The limits differ by sign: 2147483648 is clamped to 2147483647, while -2147483648 is kept as
  // it is.
  if (!negative && greater(digits, "2147483647")) {
    read.value = 2147483647;
  } else if (negative && greater(digits, "2147483648")) {
    read.value = -2147483647 - 1;
  } else {
    // long long holds the magnitude 2147483648, which a 32-bit value could not before it is
    // negated.
    const long long magnitude = std::stoll(std::string(digits));
    read.value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  }
  return read;
}

std::int32_t model_argument(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  const ModelRead read = model_read(text, 0);
  return read.ended ? 0 : read.value;
}
