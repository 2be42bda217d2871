#include "lanes.h"

#include <cassert>
#include <cstdlib>

#include "avx2_lanes.h"
#include "avx512_lanes.h"

std::optional<LaneCount> count_in_lanes(Kernel kernel, std::int32_t n, std::span<const Unit> units,
                                        const CalledOff& called_off) {
  assert(kernel_runs_here(kernel) && counts_in_lanes(kernel));
  switch (kernel) {
    case Kernel::kAvx512Lanes:
      return count_in_avx512_lanes(n, units, called_off);
    case Kernel::kAvx2Lanes:
      return count_in_avx2_lanes(n, units, called_off);
    case Kernel::kOrdered:
      break;
  }
  // Not a vector kernel. A "nothing" here would read as called off and lose a batch, so there
  // is no answer to give but to stop.
  std::abort();
}
