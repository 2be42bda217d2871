#include "kernel_setting.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Each name this build knows, in any letter case, gives its own cap; anything else is said once
// and gives no cap at all.
TEST(KernelSetting, NamesTheCapAndIgnoresWhatItDoesNotKnow) {
  struct Case {
    const char* value;
    VectorCap expected;
    bool ignored;
  };
#if defined(__x86_64__)
  const Case cases[] = {
      {nullptr, VectorCap::kAny, false},     {"", VectorCap::kAny, false},
      {"none", VectorCap::kNone, false},     {"NONE", VectorCap::kNone, false},
      {"avx2", VectorCap::kAvx2, false},     {"AVX2", VectorCap::kAvx2, false},
      {"avx512", VectorCap::kAvx512, false}, {"AvX512", VectorCap::kAvx512, false},
      {"avx3", VectorCap::kAny, true},       {"neon", VectorCap::kAny, true},
      {" none", VectorCap::kAny, true},      {"avx2 ", VectorCap::kAny, true},
      {"any", VectorCap::kAny, true},
  };
  const std::string expected_names = "avx512, avx2 or none";
#elif defined(__aarch64__)
  const Case cases[] = {
      {nullptr, VectorCap::kAny, false}, {"", VectorCap::kAny, false},
      {"none", VectorCap::kNone, false}, {"Neon", VectorCap::kNeon, false},
      {"NEON", VectorCap::kNeon, false}, {"avx2", VectorCap::kAny, true},
      {"avx512", VectorCap::kAny, true}, {"any", VectorCap::kAny, true},
  };
  const std::string expected_names = "neon or none";
#else
  const Case cases[] = {{"none", VectorCap::kNone, false}, {"avx2", VectorCap::kAny, true}};
  const std::string expected_names = "none";
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    std::ostringstream err;
    EXPECT_EQ(cap_for_setting(c.value, err), c.expected);
    EXPECT_EQ(err.str(), c.ignored ? "queens: ignoring QUEENS_MAX_ISA=" + std::string(c.value) +
                                         " (expected " + expected_names + ")\n"
                                   : "");
  }
}

TEST(KernelSetting, ACapAboveWhatTheProcessorHasIsNoError) {
  for (const VectorCap cap : {VectorCap::kAvx2, VectorCap::kAvx512, VectorCap::kNeon}) {
    EXPECT_TRUE(kernel_runs_here(fastest_kernel(cap)));
  }
  EXPECT_EQ(fastest_kernel(VectorCap::kNone), Kernel::kOrdered);
}

}  // namespace
