#include "kernel_setting.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(KernelSetting, CapsTheKernelAndIgnoresWhatItDoesNotKnow) {
  struct Case {
    const char* value;
    Kernel expected;
    bool ignored;
  };
#if defined(__x86_64__)
  const Case cases[] = {
      {nullptr, fastest_kernel(), false},
      {"", fastest_kernel(), false},
      {"none", Kernel::kOrdered, false},
      {"NONE", Kernel::kOrdered, false},
      {"avx2", fastest_kernel(VectorCap::kAvx2), false},
      {"AvX512", fastest_kernel(VectorCap::kAvx512), false},
      {"avx3", fastest_kernel(), true},
      {"neon", fastest_kernel(), true},
      {" none", fastest_kernel(), true},
  };
  const std::string expected_names = "avx512, avx2 or none";
#elif defined(__aarch64__)
  const Case cases[] = {
      {nullptr, fastest_kernel(), false},
      {"none", Kernel::kOrdered, false},
      {"Neon", fastest_kernel(VectorCap::kNeon), false},
      {"avx2", fastest_kernel(), true},
  };
  const std::string expected_names = "neon or none";
#else
  const Case cases[] = {{"none", Kernel::kOrdered, false}, {"avx2", fastest_kernel(), true}};
  const std::string expected_names = "none";
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    std::ostringstream err;
    EXPECT_EQ(kernel_for_setting(c.value, err), c.expected);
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
