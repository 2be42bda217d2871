// The kernel chosen: one that runs on this processor, never beyond the cap, and never a slower
// one than a lower cap would give.
#include "kernel.h"

#include <gtest/gtest.h>

namespace {

// The kernels by the speed measured for them (docs/performance.md), slowest first. The ordered
// kernel is the engine's reference and its last unit's walker, never a choice.
int speed_rank(Kernel kernel) {
  switch (kernel) {
    case Kernel::kOrdered:
      return 0;
    case Kernel::kScalarLanes:
      return 1;
    case Kernel::kAvx2Lanes:
      return 2;
    case Kernel::kAvx512Lanes:
      return 3;
  }
  return -1;
}

TEST(Kernel, TheChoiceRunsHereKeepsWithinTheCapAndGrowsWithIt) {
  const VectorCap caps[] = {VectorCap::kNone, VectorCap::kAvx2, VectorCap::kAvx512,
                            VectorCap::kAny};
  int rank_below = speed_rank(Kernel::kScalarLanes);
  for (const VectorCap cap : caps) {
    SCOPED_TRACE("cap " + std::to_string(static_cast<int>(cap)));
    const Kernel chosen = fastest_kernel(cap);
    EXPECT_TRUE(kernel_runs_here(chosen)) << kernel_name(chosen);
    EXPECT_NE(chosen, Kernel::kOrdered);
    EXPECT_GE(speed_rank(chosen), rank_below) << kernel_name(chosen);
    rank_below = speed_rank(chosen);
  }
  EXPECT_EQ(fastest_kernel(VectorCap::kNone), Kernel::kScalarLanes);
  EXPECT_NE(fastest_kernel(VectorCap::kAvx2), Kernel::kAvx512Lanes);
  // Nothing faster that runs here is left out when there is no cap.
  for (const Kernel kernel : kAllKernels) {
    if (kernel_runs_here(kernel)) {
      EXPECT_LE(speed_rank(kernel), speed_rank(fastest_kernel(VectorCap::kAny)))
          << kernel_name(kernel);
    }
  }
}

}  // namespace
