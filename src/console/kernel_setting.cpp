#include "kernel_setting.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "texts.h"

namespace {

constexpr std::size_t kMostBytesShown = 64;

// The value as a user can read it on one line, whatever it holds: printable ASCII as it is, a
// backslash as \\, any other byte (an escape sequence's start, a line end) as \xNN; at most
// its first 64 bytes, with ... after them when there were more.
std::string shown_value(std::string_view value) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : value.substr(0, kMostBytesShown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte >= ' ' && byte <= '~') {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
    }
  }
  if (value.size() > kMostBytesShown) shown += "...";
  return shown;
}

}  // namespace

VectorCap cap_for_setting(const char* max_isa, std::ostream& err) {
  if (max_isa == nullptr || *max_isa == '\0') return VectorCap::kAny;
  const std::optional<VectorCap> cap = vector_cap_named(max_isa);
  if (!cap) {
    err << kIgnoredSettingStart << shown_value(max_isa) << kIgnoredSettingMiddle
        << vector_cap_names() << kIgnoredSettingEnd << std::flush;
    return VectorCap::kAny;
  }
  return *cap;
}
