#include "kernel_setting.h"

#include <optional>
#include <string_view>

#include "texts.h"

Kernel kernel_for_setting(const char* max_isa, std::ostream& err) {
  if (max_isa == nullptr || *max_isa == '\0') return fastest_kernel();
  const std::optional<VectorCap> cap = vector_cap_named(max_isa);
  if (!cap) {
    err << kIgnoredSettingStart << max_isa << kIgnoredSettingMiddle << vector_cap_names()
        << kIgnoredSettingEnd << std::flush;
    return fastest_kernel();
  }
  return fastest_kernel(*cap);
}
