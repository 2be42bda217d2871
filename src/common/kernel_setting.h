#pragma once

#include <optional>
#include <string>

#include "kernel.h"

// What QUEENS_MAX_ISA asks of the engine, read the same way by both programs.
struct KernelSetting {
  VectorCap cap = VectorCap::kAny;
  // For a name the build does not know, which is then ignored (no cap): the line that says so,
  // without the program's name or a line end.
  std::optional<std::string> ignored;
};

// The setting from QUEENS_MAX_ISA's value (null when it is not set). Unset or empty: no cap. An
// unknown value is shown on one line whatever it holds: escaped, and cut after 64 bytes.
KernelSetting read_kernel_setting(const char* max_isa);
