#pragma once

#include "command_line.h"
#include "kernel_setting.h"
#include "mpi_link.h"

// queens-cluster N --estimate: the work of the count estimated from its first solution (given,
// or held by a finished checkpoint), and the time it would take at a rate measured by a count of
// a few seconds; nothing is counted to the end, and nothing written but the lines on standard
// output (estimate_text.h). Alone or under MPI, every rank probing with a seed of its own and
// measuring its own rate, rank 0 combining them (estimate_share.h). A mistake: one line on
// standard error and status 2.
int estimate_count(const ClusterOptions& options, const KernelSetting& setting, MpiLink& link);
