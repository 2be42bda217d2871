#pragma once

#include "command_line.h"
#include "kernel.h"
#include "mpi_link.h"

// Every other rank: counts the parts rank 0 hands it, with the fastest kernel within cap, until
// rank 0 says stop; returns the status rank 0 gives. Writes nothing.
int count_parts(const ClusterOptions& options, VectorCap cap, MpiLink& link);
