#pragma once

#include "command_line.h"
#include "kernel_setting.h"
#include "mpi_link.h"

// Rank 0: reads the checkpoint, hands out the parts, counts some itself, adds them up in search
// order, checkpoints, shows progress, and writes the report. The only rank that writes to
// standard output and standard error; it says first that QUEENS_MAX_ISA was ignored, when it
// was. Returns the exit status (a stop signal ends the process by that signal instead).
int coordinate(const ClusterOptions& options, const KernelSetting& setting, MpiLink& link);
