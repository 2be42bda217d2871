#include "processor_affinity.h"

// A system whose affinity masks the program doesn't know: the processors the standard library
// counts.
std::optional<int> affinity_processors() { return std::nullopt; }
