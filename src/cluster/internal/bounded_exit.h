#pragma once

#include <chrono>

// Leaving is bounded: once cut off from the rest of the job, MPI's own ending (MPI_Finalize,
// MPI_Abort) can wait for ever for ranks that are frozen or out of reach. This ends the process
// with the status after the bound, unless it has ended by then.
void end_within(std::chrono::seconds bound, int status);

// How long a rank gives MPI to end the job once it leaves.
inline constexpr auto kLeaveWithin = std::chrono::seconds(10);
