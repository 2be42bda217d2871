// The kernel chosen: the fastest one the processor runs, within the cap.
#include "kernel.h"

#include <gtest/gtest.h>

namespace {

TEST(Kernel, FastestThatRunsHereWithinTheCap) {
  const auto if_it_runs = [](Kernel kernel, Kernel otherwise) {
    return kernel_runs_here(kernel) ? kernel : otherwise;
  };
  // The expectation is built from the bottom up, each step falling back on the one below. On a
  // processor with AVX2 but no AVX-512, up_to_avx2 is kAvx2Lanes and up_to_avx512 takes the same
  // value, so the last three caps expect one kernel.
  const Kernel up_to_avx2 = if_it_runs(Kernel::kAvx2Lanes, Kernel::kScalarLanes);
  const Kernel up_to_avx512 = if_it_runs(Kernel::kAvx512Lanes, up_to_avx2);
  struct Case {
    VectorCap cap;
    Kernel expected;
  };
  for (const Case c :
       {Case{VectorCap::kNone, Kernel::kScalarLanes}, Case{VectorCap::kAvx2, up_to_avx2},
        Case{VectorCap::kAvx512, up_to_avx512}, Case{VectorCap::kAny, up_to_avx512}}) {
    EXPECT_EQ(fastest_kernel(c.cap), c.expected) << "cap " << static_cast<int>(c.cap);
  }
}

}  // namespace
