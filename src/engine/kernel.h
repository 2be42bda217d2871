#pragma once

#include <optional>
#include <string_view>

// The kernels that count a batch's subtrees. All give the same answer; they differ in speed and
// in what the processor must have. Only a kernel that runs on this processor may be chosen.
enum class Kernel {
  kOrdered,      // one node at a time, in search order; runs everywhere
  kAvx512Lanes,  // whole subtrees in eight 64-bit lanes at once
  kAvx2Lanes,    // whole subtrees in four 64-bit lanes at once
  kScalarLanes,  // whole subtrees one node at a time, several at once; runs everywhere
};

inline constexpr Kernel kAllKernels[] = {Kernel::kOrdered, Kernel::kAvx512Lanes, Kernel::kAvx2Lanes,
                                         Kernel::kScalarLanes};

// The widest vector instructions the engine may use, as a user may cap them.
enum class VectorCap { kNone, kAvx2, kAvx512, kAny };

// Whether this processor has what the kernel needs.
bool kernel_runs_here(Kernel kernel);

// Whether the kernel counts whole subtrees in lanes, in no particular order.
bool counts_in_lanes(Kernel kernel);

// The fastest kernel that runs here and keeps within the cap. A cap above what the processor
// has is no error: the best it has, up to the cap, is chosen.
Kernel fastest_kernel(VectorCap cap = VectorCap::kAny);

// A cap by the name this build knows it by ("avx512", "avx2" or "none" on x86, "none"
// elsewhere), in any letter case; nothing for any other name.
std::optional<VectorCap> vector_cap_named(std::string_view name);

// The names vector_cap_named knows, as a user would read them: "avx512, avx2 or none".
const char* vector_cap_names();

// The kernel's name, for tests and benchmarks.
const char* kernel_name(Kernel kernel);
