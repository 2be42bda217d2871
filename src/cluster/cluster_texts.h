#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "unit.h"
#include "wide_count.h"

// What queens-cluster writes besides the solution report. Every line on standard error starts
// with the program's name.
inline constexpr const char* kUsage =
    "Usage: queens-cluster N [--checkpoint FILE] [--checkpoint-every SECONDS]\n"
    "                        [--progress-every SECONDS] [--silence-limit SECONDS] [--threads K]\n"
    "Finds the first solution of the N-Queens problem for N from 4 to 50 and the moves the\n"
    "row-by-row search makes up to it, over every process of an MPI job (mpirun, or srun\n"
    "--mpi=pmix), the ranks of a machine sharing the processors they may run on; it also\n"
    "runs alone.\n"
    "  --checkpoint FILE           resume from FILE when it exists, and keep it up to date: at\n"
    "                              most every --checkpoint-every seconds (default 20, at\n"
    "                              least 0.01), on SIGTERM or SIGINT, and at the end, when it\n"
    "                              holds the answer\n"
    "  --progress-every SECONDS    a progress line on standard error this often (default 60,\n"
    "                              at least 0.01)\n"
    "  --silence-limit SECONDS     a rank not heard from for this long is taken for gone, and\n"
    "                              the job ends (default 120, at least 1)\n"
    "  --threads K                 each rank counts with K threads (from 1 up), rather than\n"
    "                              its share of its machine's processors\n"
    "  --help                      this text\n"
    "SECONDS: decimal digits with at most one point (60, 0.5); beyond 1e9 counts as 1e9.\n";

inline constexpr const char* kProgramPrefix = "queens-cluster: ";

// A whole line on standard error, without its end: the program's name and what it says.
inline std::string line(const std::string& what) { return kProgramPrefix + what; }

// MPI that could not start as the program needs it: "queens-cluster: MPI could not start as
// queens-cluster needs it: it gives the thread level MPI_THREAD_SINGLE, and the ranks need
// MPI_THREAD_FUNNELED".
inline std::string mpi_not_started(const std::string& why) {
  return line("MPI could not start as queens-cluster needs it: " + why);
}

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

// Where a checkpoint stands, as the stop and resume lines say it: "1234 row visits, at 1 3 5",
// the columns 1-based; "0 row visits, at the start" before anything is counted.
inline std::string standing(WideCount visits, const std::vector<Column>& position) {
  std::string text = to_decimal(visits) + " row visits, at";
  if (position.empty()) return text + " the start";
  for (const Column column : position) text += " " + std::to_string(column + 1);
  return text;
}

// A stop, its checkpoint written: "queens-cluster: stopped by SIGTERM; q46.checkpoint holds 1234
// row visits, at 1 3 5 2 4". FILE is the path as the user gave it.
inline std::string stopped(const std::string& signal, const std::string& file,
                           const std::string& where) {
  return kProgramPrefix + ("stopped by " + signal + "; " + file + " holds " + where);
}

// A stop whose checkpoint could not be written: "queens-cluster: stopped by SIGTERM;
// q46.checkpoint could not be written: No space left on device".
inline std::string stopped_unwritten(const std::string& signal, const std::string& file,
                                     const std::string& reason) {
  return kProgramPrefix +
         ("stopped by " + signal + "; " + file + " could not be written: " + reason);
}

// A stop of a job that keeps no checkpoint.
inline std::string stopped_without_checkpoint(const std::string& signal) {
  return kProgramPrefix +
         ("stopped by " + signal + "; without --checkpoint nothing counted is kept");
}

// A job that goes on from a checkpoint part-way: "queens-cluster: resuming q46.checkpoint at
// 1234 row visits, at 1 3 5 2 4".
inline std::string resuming(const std::string& file, const std::string& where) {
  return kProgramPrefix + ("resuming " + file + " at " + where);
}

// A periodic write that failed, said once until one succeeds again: the problem's own line,
// then what the job does about it.
inline std::string counting_on(const std::string& problem, double every_seconds) {
  std::ostringstream line;
  line << problem << "; the checkpoint written before stays, and the job counts on and tries "
       << "again every " << every_seconds << " s";
  return line.str();
}

// A write that failed because the checkpoint's folder was removed, which ends the job: the
// problem's own line, and the counting lost with it ("1:02:03").
inline std::string folder_gone(const std::string& problem, const std::string& lost) {
  return problem + "; its folder was removed, and the " + lost +
         " of counting since its last write are lost";
}

// The checkpoint's folder moved under the running job: FILE no longer leads to it, and the job
// writes on in it, where the system says it is now (when it can).
inline std::string checkpoint_moved(const std::string& file,
                                    const std::optional<std::string>& now) {
  return kProgramPrefix + ("checkpoint " + file +
                           " no longer names the file this job writes: its folder was moved "
                           "while the job ran; the job writes on in it, " +
                           (now ? "now " + *now : std::string("wherever it is now")));
}

// The ranks of a machine bound to fewer processors than it lets the job use, said once for the
// job: "queens-cluster: the ranks on node1 are bound to 2 of the 4 processors the job may use
// there; --bind-to none lets them count with all 4". others: how many more machines are so.
inline std::string bound_ranks(const std::string& host, int bound, int usable, int others) {
  std::string machines = "the ranks on " + host;
  if (others > 0) {
    machines +=
        " (and on " + std::to_string(others) + " other machine" + (others == 1 ? "" : "s") + ")";
  }
  return kProgramPrefix + (machines + " are bound to " + std::to_string(bound) + " of the " +
                           std::to_string(usable) + " processors the job may use there; " +
                           "--bind-to none lets them count with all " + std::to_string(usable));
}
