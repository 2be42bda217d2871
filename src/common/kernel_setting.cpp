#include "kernel_setting.h"

#include <cstddef>
#include <string_view>

#include "common_texts.h"
#include "printable.h"

namespace {

constexpr std::size_t kMostBytesShown = 64;

// The value as a user can read it on one line: at most its first 64 bytes, with ... after them
// when there were more.
std::string shown_value(std::string_view value) {
  std::string shown = printable(value.substr(0, kMostBytesShown));
  if (value.size() > kMostBytesShown) shown += "...";
  return shown;
}

}  // namespace

KernelSetting read_kernel_setting(const char* max_isa) {
  if (max_isa == nullptr || *max_isa == '\0') return {};
  if (const std::optional<VectorCap> cap = vector_cap_named(max_isa)) return {*cap, std::nullopt};
  return {VectorCap::kAny, std::string(kIgnoredSettingStart) + shown_value(max_isa) +
                               kIgnoredSettingMiddle + vector_cap_names() + kIgnoredSettingEnd};
}
