#include "number_rule.h"

#include <algorithm>

std::optional<std::int32_t> whole_number(std::string_view text) {
  TextSource source(text);
  const ScannedNumber scanned = scan_number(source);
  const std::string_view rest = source.rest();
  if (scanned.digits == 0 || scanned.sign == '-' ||
      !std::all_of(rest.begin(), rest.end(), [](char c) { return is_number_blank(c); })) {
    return std::nullopt;
  }
  return scanned.value;
}
