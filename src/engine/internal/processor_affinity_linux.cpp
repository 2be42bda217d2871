/*
 * Counts the processors in the calling thread's affinity mask; a failure gives nothing.
 */
#include <sched.h>

#include "processor_affinity.h"

std::optional<int> affinity_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) <= 0) return std::nullopt;
  return CPU_COUNT(&set);
}
