/*
 * Answers what each kernel needs, how it counts and what it is called, and picks the fastest from
 * the processor check.
 */
#include "kernel.h"

#include "avx512_lanes.h"

bool kernel_runs_here(Kernel kernel) {
  switch (kernel) {
    case Kernel::kOrdered:
      return true;
    case Kernel::kAvx512Lanes:
      return avx512_lanes_run_here();
  }
  // Reached only by a value that is no enumerator, which is refused.
  return false;
}

// A kernel added to the enum counts as a lane kernel unless it is excluded here.
bool counts_in_lanes(Kernel kernel) { return kernel != Kernel::kOrdered; }

Kernel fastest_kernel() {
  // Initialised once, even with concurrent first callers; later calls reuse the answer.
  static const Kernel fastest =
      kernel_runs_here(Kernel::kAvx512Lanes) ? Kernel::kAvx512Lanes : Kernel::kOrdered;
  return fastest;
}

const char* kernel_name(Kernel kernel) {
  switch (kernel) {
    case Kernel::kOrdered:
      return "ordered";
    case Kernel::kAvx512Lanes:
      return "avx512";
  }
  return "?";
}
