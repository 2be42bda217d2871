#include "kernel_setting.h"

#include <gtest/gtest.h>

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
#ifdef QUEENS_X86_KERNELS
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
#else
  // No vector kernel is built: "neon" is as unknown as "avx2" on ARM.
  const Case cases[] = {
      {nullptr, VectorCap::kAny, false}, {"", VectorCap::kAny, false},
      {"none", VectorCap::kNone, false}, {"None", VectorCap::kNone, false},
      {"neon", VectorCap::kAny, true},   {"NEON", VectorCap::kAny, true},
      {"avx2", VectorCap::kAny, true},   {"any", VectorCap::kAny, true},
  };
  const std::string expected_names = "none";
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    const KernelSetting setting = read_kernel_setting(c.value);
    EXPECT_EQ(setting.cap, c.expected);
    EXPECT_EQ(setting.ignored.value_or(""),
              c.ignored ? "ignoring QUEENS_MAX_ISA=" + std::string(c.value) + " (expected " +
                              expected_names + ")"
                        : "");
  }
}

// Whatever an unknown value holds, the warning is one line of printable text: the value's escape
// sequences and line ends never reach the terminal.
TEST(KernelSetting, AnUnknownValueIsShownEscapedOnOneLine) {
  struct Case {
    std::string value;
    std::string shown;
  };
  const std::string sixty_four(64, 'a');
  const Case cases[] = {
      {"avx3", "avx3"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"avx2\nnone", "avx2\\x0anone"},
      {"back\\slash", "back\\\\slash"},
      {"\t\r\x7f\x80\xe9\xff ~", "\\x09\\x0d\\x7f\\x80\\xe9\\xff ~"},
      {sixty_four, sixty_four},
      {sixty_four + "b", sixty_four + "..."},
      {std::string(63, 'a') + "\n\n", std::string(63, 'a') + "\\x0a..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const KernelSetting setting = read_kernel_setting(c.value.c_str());
    EXPECT_EQ(setting.cap, VectorCap::kAny);
    EXPECT_EQ(setting.ignored.value_or("none"),
              "ignoring QUEENS_MAX_ISA=" + c.shown + " (expected " + vector_cap_names() + ")");
  }
}

TEST(KernelSetting, ACapAboveWhatTheProcessorHasIsNoError) {
  for (const VectorCap cap : {VectorCap::kAvx2, VectorCap::kAvx512, VectorCap::kAny}) {
    EXPECT_TRUE(kernel_runs_here(fastest_kernel(cap)));
  }
  EXPECT_EQ(fastest_kernel(VectorCap::kNone), Kernel::kScalarLanes);
}

}  // namespace
