#include "lanes.h"

#include <cassert>
#include <cstdlib>

#ifdef QUEENS_X86_KERNELS
#include "avx2_lanes.h"
#include "avx512_lanes.h"
#endif

// Builds without a vector kernel read none of the arguments.
std::optional<LaneCount> count_in_lanes([[maybe_unused]] Kernel kernel,
                                        [[maybe_unused]] std::int32_t n,
                                        [[maybe_unused]] std::span<const Unit> units,
                                        [[maybe_unused]] const CalledOff& called_off) {
  assert(kernel_runs_here(kernel) && counts_in_lanes(kernel));
#ifdef QUEENS_X86_KERNELS
  switch (kernel) {
    case Kernel::kAvx512Lanes:
      return count_in_avx512_lanes(n, units, called_off);
    case Kernel::kAvx2Lanes:
      return count_in_avx2_lanes(n, units, called_off);
    case Kernel::kOrdered:
      break;
  }
#endif
  // Not a vector kernel that runs here. A "nothing" here would read as called off and lose a
  // batch, so there is no answer to give but to stop.
  std::abort();
}
