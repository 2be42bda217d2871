/*
 * Turns an environment setting into the kernel choice for a rank's search, and tells separately
 * when that setting is unknown.
 */
#include "search_settings.h"

#include <cstdlib>

namespace {

const char* cap_setting() { return std::getenv("QUEENS_MAX_ISA"); }

}  // namespace

SearchOptions search_settings(int threads) {
  SearchOptions options;
  options.threads = threads;
  const char* setting = cap_setting();
  const std::optional<VectorCap> cap =
      setting != nullptr ? vector_cap_named(setting) : std::nullopt;
  options.kernel = fastest_kernel(cap.value_or(VectorCap::kAny));
  return options;
}

// The text belongs to the environment, so the caller must not free it; null also when nothing is
// set.
const char* unknown_vector_cap() {
  const char* setting = cap_setting();
  return setting != nullptr && !vector_cap_named(setting) ? setting : nullptr;
}
