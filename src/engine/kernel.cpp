/*
 * Chooses the kernel to count with from a cap and the processor at hand. A table turns a cap's
 * name into a VectorCap; fastest_kernel then tries the vector kernels, widest first, and keeps the
 * first that passes both the cap and the processor's own check. The scalar kernel is the fallback,
 * so there is always a choice.
 */
#include "kernel.h"

#include <algorithm>
#include <cctype>
#include <string>

#ifdef QUEENS_X86_KERNELS
#include "avx2_lanes.h"
#include "avx512_lanes.h"
#endif

namespace {

// The cap a kernel needs to be allowed.
VectorCap cap_needed(Kernel kernel) {
  switch (kernel) {
    case Kernel::kOrdered:
    case Kernel::kScalarLanes:
      return VectorCap::kNone;
    case Kernel::kAvx512Lanes:
      return VectorCap::kAvx512;
    case Kernel::kAvx2Lanes:
      return VectorCap::kAvx2;
  }
  // A value outside the enum gets the strictest need: within grants kAny only under a cap of kAny.
  return VectorCap::kAny;
}

// AVX2 passes under either vector cap, while AVX-512 reaches the last line, so a cap of kAvx2
// refuses it.
bool within(VectorCap needed, VectorCap cap) {
  if (needed == VectorCap::kNone || cap == VectorCap::kAny) return true;
  if (needed == VectorCap::kAvx2) return cap == VectorCap::kAvx2 || cap == VectorCap::kAvx512;
  return needed == cap;
}

struct NamedCap {
  const char* name;
  VectorCap cap;
};

#ifdef QUEENS_X86_KERNELS
constexpr NamedCap kNamedCaps[] = {
    {"avx512", VectorCap::kAvx512}, {"avx2", VectorCap::kAvx2}, {"none", VectorCap::kNone}};
constexpr const char* kCapNames = "avx512, avx2 or none";
#else
// Only the scalar kernels are built for other processors.
constexpr NamedCap kNamedCaps[] = {{"none", VectorCap::kNone}};
constexpr const char* kCapNames = "none";
#endif

}  // namespace

bool kernel_runs_here(Kernel kernel) {
  switch (kernel) {
    case Kernel::kOrdered:
    case Kernel::kScalarLanes:
      return true;
#ifdef QUEENS_X86_KERNELS
    case Kernel::kAvx512Lanes:
      return avx512_lanes_run_here();
    case Kernel::kAvx2Lanes:
      return avx2_lanes_run_here();
#else
    case Kernel::kAvx512Lanes:
    case Kernel::kAvx2Lanes:
      return false;  // built for another processor
#endif
  }
  return false;
}

bool counts_in_lanes(Kernel kernel) { return kernel != Kernel::kOrdered; }

Kernel fastest_kernel(VectorCap cap) {
  // Fastest first; the last runs everywhere.
  for (const Kernel kernel : {Kernel::kAvx512Lanes, Kernel::kAvx2Lanes}) {
    // The cap is tested first: under kAvx2, kAvx512Lanes is skipped without asking the processor.
    if (within(cap_needed(kernel), cap) && kernel_runs_here(kernel)) return kernel;
  }
  return Kernel::kScalarLanes;
}

std::optional<VectorCap> vector_cap_named(std::string_view name) {
  std::string lower(name);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char may hold.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const NamedCap& named : kNamedCaps) {
    if (lower == named.name) return named.cap;
  }
  return std::nullopt;
}

const char* vector_cap_names() { return kCapNames; }

const char* kernel_name(Kernel kernel) {
  switch (kernel) {
    case Kernel::kOrdered:
      return "ordered";
    case Kernel::kAvx512Lanes:
      return "avx512";
    case Kernel::kAvx2Lanes:
      return "avx2";
    case Kernel::kScalarLanes:
      return "scalar";
  }
  return "?";
}
