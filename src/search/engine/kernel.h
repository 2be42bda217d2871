#pragma once

// The kernels that count a batch's subtrees. All give the same answer; they differ in speed and
// in what the processor must have. Only a kernel that runs on this processor may be chosen.
enum class Kernel {
  kOrdered,      // one node at a time, in search order; runs everywhere
  kAvx512Lanes,  // whole subtrees in eight 64-bit lanes at once
};

inline constexpr Kernel kAllKernels[] = {Kernel::kOrdered, Kernel::kAvx512Lanes};

// Whether this processor has what the kernel needs.
bool kernel_runs_here(Kernel kernel);

// Whether the kernel counts whole subtrees in vector lanes, in no particular order.
bool counts_in_lanes(Kernel kernel);

// The fastest kernel that runs here.
Kernel fastest_kernel();

// Its name, for tests and benchmarks.
const char* kernel_name(Kernel kernel);
