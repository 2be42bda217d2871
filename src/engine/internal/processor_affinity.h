#pragma once

#include <optional>

// The processors the system lets this process run on (its affinity mask), as the platform tells
// it; nothing where it can't tell.
std::optional<int> affinity_processors();
