#pragma once

// Every status each program ends with, apart from the death by a signal that ends it from
// outside (which a shell reports as 128 and the signal's number). Each program keeps its own.

// queens:

// The keyboard's input ended, or the one N of the command line has had its report.
inline constexpr int kStatusDone = 0;

// N was below 4 or above 50: the closing message was the last text.
inline constexpr int kStatusClosed = 1;

// Standard output could not be written, standard input could not be read, or memory ran out;
// one line on standard error says which.
inline constexpr int kStatusFailure = 2;

// The search ended without a solution for a board that has one: a fault of the program, said in
// one line on standard error, since no board is better than a wrong one.
inline constexpr int kStatusInternalError = 3;

// queens-cluster, on every rank of a job alike:

// The report written (or the usage, for --help).
inline constexpr int kClusterDone = 0;

// A usage error, a checkpoint refused, one that could not be written or that cannot be true, row
// visits past 128 bits of moves, lost output, memory run out, MPI that could not start as the
// program needs it, or a rank gone; rank 0's one line on standard error says which.
inline constexpr int kClusterFailure = 2;

// A search from the start ended without a solution, which a correct engine never gives.
inline constexpr int kClusterInternalError = 3;

// Stopped by SIGTERM or SIGINT, its checkpoint written or none kept: the rank ends by that
// signal, which a shell reports as this and the signal's number (143, 130).
inline constexpr int kClusterStoppedBySignal = 128;

// The status of a rank stopped by the signal.
constexpr int stopped_status(int signal) { return kClusterStoppedBySignal + signal; }
