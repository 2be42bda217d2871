/*
 * Counts the bits of the process's mask, which Windows leaves zero when threads span several
 * processor groups.
 */
#include <windows.h>

#include <bit>

#include "processor_affinity.h"

std::optional<int> affinity_processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) {
    return std::nullopt;
  }
  return std::popcount(static_cast<unsigned long long>(process));
}
