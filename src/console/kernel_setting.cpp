#include "kernel_setting.h"

#include <optional>

#include "texts.h"

VectorCap cap_for_setting(const char* max_isa, std::ostream& err) {
  if (max_isa == nullptr || *max_isa == '\0') return VectorCap::kAny;
  const std::optional<VectorCap> cap = vector_cap_named(max_isa);
  if (!cap) {
    err << kIgnoredSettingStart << max_isa << kIgnoredSettingMiddle << vector_cap_names()
        << kIgnoredSettingEnd << std::flush;
    return VectorCap::kAny;
  }
  return *cap;
}
