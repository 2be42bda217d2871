#pragma once

#include <sstream>
#include <string>

// What queens-cluster writes besides the solution report. Every line on standard error starts
// with the program's name.
inline constexpr const char* kUsage =
    "Usage: queens-cluster N [--checkpoint FILE] [--checkpoint-every SECONDS]\n"
    "                        [--progress-every SECONDS] [--silence-limit SECONDS]\n"
    "Finds the first solution of the N-Queens problem for N from 4 to 50 and the moves the\n"
    "row-by-row search makes up to it, over every process of an MPI job (mpirun, or srun\n"
    "--mpi=pmix), each counting with the processors it may run on; it also runs alone.\n"
    "  --checkpoint FILE           resume from FILE when it exists, and keep it up to date: at\n"
    "                              most every --checkpoint-every seconds (default 600, at\n"
    "                              least 0.01), on SIGTERM or SIGINT, and at the end, when it\n"
    "                              holds the answer\n"
    "  --progress-every SECONDS    a progress line on standard error this often (default 60,\n"
    "                              at least 0.01)\n"
    "  --silence-limit SECONDS     a rank not heard from for this long is taken for gone, and\n"
    "                              the job ends (default 120, at least 1)\n"
    "  --help                      this text\n"
    "SECONDS: decimal digits with at most one point (60, 0.5); beyond 1e9 counts as 1e9.\n";

inline constexpr const char* kProgramPrefix = "queens-cluster: ";

// Why a rank is taken for gone: "rank 3 has not been heard from for 120 s".
inline std::string silent_rank(int rank, double seconds) {
  std::ostringstream why;
  why << "rank " << rank << " has not been heard from for " << seconds << " s";
  return why.str();
}

// The line of the rank that ends a job for a lost rank: "queens-cluster: WHY; ending the job".
inline std::string ending_the_job(const std::string& why) {
  return kProgramPrefix + why + "; ending the job";
}
