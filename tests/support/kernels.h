#pragma once

#include <vector>

#include "kernel.h"

// Every kernel this processor can run, the ordered one first.
inline std::vector<Kernel> kernels_that_run_here() {
  std::vector<Kernel> kernels;
  for (const Kernel kernel : kAllKernels) {
    if (kernel_runs_here(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

// Those of them that count in vector lanes.
inline std::vector<Kernel> lane_kernels_that_run_here() {
  std::vector<Kernel> kernels;
  for (const Kernel kernel : kernels_that_run_here()) {
    if (counts_in_lanes(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}
