#include "lanes.h"

#include <cassert>
#include <cstdlib>

#include "scalar_lanes.h"

#ifdef QUEENS_X86_KERNELS
#include "avx2_lanes.h"
#include "avx512_lanes.h"
#endif

std::optional<Count> count_in_lanes(Kernel kernel, std::int32_t n, std::span<const Unit> units,
                                    const CalledOff& called_off) {
  assert(kernel_runs_here(kernel) && counts_in_lanes(kernel));
  switch (kernel) {
    case Kernel::kScalarLanes:
      return count_in_scalar_lanes(n, units, called_off);
#ifdef QUEENS_X86_KERNELS
    case Kernel::kAvx512Lanes:
      return count_in_avx512_lanes(n, units, called_off);
    case Kernel::kAvx2Lanes:
      return count_in_avx2_lanes(n, units, called_off);
#endif
    default:
      break;
  }
  // Not a kernel that counts in lanes here. A "nothing" here would read as called off and lose
  // a batch, so there is no answer to give but to stop.
  std::abort();
}
