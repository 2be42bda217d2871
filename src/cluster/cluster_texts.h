#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board_limits.h"
#include "common_texts.h"
#include "unit.h"
#include "wide_count.h"

// What queens-cluster writes besides the solution report: the one home of its lines, which the
// cluster guide's table lists, each with the status it leaves (tests/cluster/cluster_lines_test
// compares the two). Every line on standard error starts with the program's name.
inline constexpr const char* kUsage =
    "Usage: queens-cluster N [--checkpoint FILE] [--checkpoint-every SECONDS]\n"
    "                        [--progress-every SECONDS] [--silence-limit SECONDS] [--threads K]\n"
    "                        [--first-solution \"C1 ... CN\"]\n"
    "       queens-cluster N --estimate [--first-solution \"C1 ... CN\"] [--checkpoint FILE]\n"
    "                        [--probes P] [--seed S] [--ranks R] [--threads T]\n"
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
    "  --first-solution \"C1 ... CN\"\n"
    "                              with --checkpoint: the board's first solution (1-based\n"
    "                              columns), kept in the checkpoint; the progress line then\n"
    "                              tells the share of the work counted and the time left\n"
    "  --estimate                  count nothing: estimate the count's moves from its first\n"
    "                              solution (--first-solution, 1-based columns, or a finished\n"
    "                              --checkpoint), with the time it takes at a rate measured\n"
    "                              here in a few seconds, and on --ranks R of --threads T\n"
    "  --probes P, --seed S        the estimate's random probes (default 4000000 a rank) and\n"
    "                              their seed (default from the clock): the same give the same\n"
    "  --help                      this text\n"
    "SECONDS: decimal digits with at most one point (60, 0.5); beyond 1e9 counts as 1e9.\n";

// Ends in a space because messages are appended to it directly.
inline constexpr const char* kProgramPrefix = "queens-cluster: ";

// A whole line on standard error, without its end: the program's name and what it says.
inline std::string line(const std::string& what) { return kProgramPrefix + what; }

// A mistake on the command line, with where to look: "queens-cluster: N is missing (see
// queens-cluster --help)". The reasons follow; TEXT and OPTION are shown as printable() shows
// them.
inline std::string usage_mistake(const std::string& reason) {
  return line(reason + " (see queens-cluster --help)");
}
inline constexpr const char* kNMissing = "N is missing";
inline std::string bad_n(const std::string& text) {
  return "N must be a whole number from " + std::to_string(kMinBoardSize) + " to " +
         std::to_string(kMaxBoardSize) + ", not \"" + text + "\"";
}
inline std::string second_n(const std::string& text) {
  return "one N only, not also \"" + text + "\"";
}
inline std::string unknown_option(const std::string& text) {
  return "unknown option \"" + text + "\"";
}
inline std::string value_missing(const std::string& option) { return option + " needs a value"; }
inline constexpr const char* kFileNameMissing = "--checkpoint needs a file name";
inline std::string bad_threads(const std::string& text) {
  return "--threads takes a whole number from 1 up, not \"" + text + "\"";
}
inline std::string bad_seconds(const std::string& option, const std::string& text) {
  return option + " takes seconds as plain decimal digits, such as 60 or 0.5, not \"" + text + "\"";
}
inline std::string bad_number(const std::string& option, const std::string& range,
                              const std::string& text) {
  return option + " takes a whole number " + range + ", not \"" + text + "\"";
}
// An option of the estimate's given without it.
inline std::string goes_with(const std::string& option) {
  return option + (option == "--first-solution" ? " goes with --estimate or --checkpoint"
                                                : " goes with --estimate");
}
inline std::string too_few_seconds(const std::string& option, const std::string& least,
                                   const std::string& text) {
  return option + " must be at least " + least + "; \"" + text + "\" is too small";
}

// --first-solution refused, as the count and the estimate say it (without the program's name):
// TEXT as printable() shows it, rows and columns 1-based.
inline std::string first_solution_unreadable(std::int32_t n, const std::string& text) {
  const std::string board = std::to_string(n);
  return "--first-solution takes the columns of rows 1 to " + board + ", each from 1 to " + board +
         ", not \"" + text + "\"";
}
inline std::string first_solution_length(std::size_t columns, std::int32_t n) {
  return "--first-solution has " + std::to_string(columns) + " columns, not one for each of the " +
         std::to_string(n) + " rows";
}
inline std::string first_solution_outside(const std::string& column, std::size_t row,
                                          std::int32_t n) {
  return "--first-solution's column \"" + column + "\" in row " + std::to_string(row) +
         " is outside 1 to " + std::to_string(n);
}
inline std::string first_solution_twice(std::int32_t column, std::size_t above, std::size_t row) {
  return "--first-solution has column " + std::to_string(column) + " twice, in row " +
         std::to_string(above) + " and row " + std::to_string(row);
}
inline std::string first_solution_attack(std::size_t above, std::size_t row) {
  return "--first-solution's queens in row " + std::to_string(above) + " and row " +
         std::to_string(row) + " attack each other along a diagonal";
}
// Against the checkpoint FILE it goes with; COLUMNS the checkpoint's, 1-based.
inline std::string first_solution_not_held(const std::string& file, const std::string& columns) {
  return "--first-solution differs from the first solution checkpoint " + file + " holds, " +
         columns;
}
inline std::string first_solution_not_kept(const std::string& file, const std::string& columns) {
  return "--first-solution differs from the one checkpoint " + file + " was given, " + columns;
}
inline std::string first_solution_passed(const std::string& file, const std::string& position) {
  return "--first-solution cannot be the first: checkpoint " + file + " has counted past it, to " +
         position;
}
// The estimate's search came upon a solution before the one given.
inline std::string not_the_first_solution(std::int32_t n) {
  return line("--first-solution is not the first solution of N = " + std::to_string(n) +
              ": the search finds another before it");
}

// The estimate without a first solution to start from.
inline std::string estimate_checkpoint_missing(const std::string& file) {
  return line("checkpoint " + file + " does not exist; --estimate only reads one");
}
inline std::string estimate_needs_first_solution(std::int32_t n) {
  return line("the estimate of N = " + std::to_string(n) +
              " needs its first solution: give it with --first-solution \"C1 ... CN\" or "
              "--checkpoint with a finished count; first solutions are published for N up to 61 "
              "as OEIS A141843");
}

// After the end of a count given its first solution, what it found against what it was given
// (without the program's name): COLUMNS 1-based, LOW to HIGH the estimate's 99.9 % interval.
inline std::string first_solution_differs(const std::string& found, const std::string& given) {
  return "the first solution found, " + found + ", differs from the one given, " + given;
}
inline std::string visits_outside_estimate(WideCount visits, const std::string& interval) {
  return "the row visits counted, " + to_decimal(visits) +
         ", lie outside the estimate's 99.9 % interval, " + interval;
}

// The checkpoint FILE (its path as printable() shows it) and what is wrong with its text: "is
// empty", "is for N = 35, not 36", ... (checkpoint.h).
inline std::string checkpoint_refused(const std::string& file, const std::string& what) {
  return line("checkpoint " + file + " " + what);
}

// The checkpoint's place, and its file, refused as the job starts; REASON is the system's.
inline std::string cannot_keep_in(const std::string& folder, const std::string& reason) {
  return line("can't keep a checkpoint in " + folder + ": " + reason);
}
inline std::string checkpoint_is_folder(const std::string& file) {
  return line("checkpoint " + file + " is a folder, not a file");
}
inline std::string checkpoint_not_regular(const std::string& file) {
  return line("checkpoint " + file + " is not a regular file");
}
inline std::string checkpoint_unreachable(const std::string& file, const std::string& reason) {
  return line("checkpoint " + file + ": " + reason);
}
inline std::string cannot_follow(const std::string& file, const std::string& reason) {
  return line("can't follow checkpoint " + file + ": " + reason);
}
inline std::string cannot_read(const std::string& file, const std::string& reason) {
  return line("can't read checkpoint " + file + ": " + reason);
}
inline std::string checkpoint_too_large(const std::string& file) {
  return line("checkpoint " + file + " is too large to be a checkpoint");
}
inline std::string cannot_lock(const std::string& file, const std::string& reason) {
  return line("can't lock checkpoint " + file + ": " + reason);
}
inline std::string checkpoint_in_use(const std::string& file) {
  return line("another job is running with checkpoint " + file +
              "; one job at a time may use a checkpoint");
}

// A write of the checkpoint that failed at a step: "write", "sync" or "replace".
inline std::string write_failed(const std::string& step, const std::string& file,
                                const std::string& reason) {
  return line("could not " + step + " checkpoint " + file + ": " + reason);
}
inline std::string folder_sync_failed(const std::string& file, const std::string& reason) {
  return line("could not sync the folder of checkpoint " + file + ": " + reason);
}

// The search's own endings that are no answer.
inline std::string visits_overflow(std::int32_t n) {
  return line("the row visits for N = " + std::to_string(n) +
              ", times N + 1, passed 128 bits: too many to count moves for");
}
inline std::string checkpoint_untrue(const std::string& file) {
  return line("checkpoint " + file +
              " cannot be true: the search after its position ends without a solution");
}
inline std::string internal_error(std::int32_t n) {
  return line(kInternalErrorStart + std::to_string(n) + kInternalErrorEnd);
}
inline std::string output_failure() { return line(kOutputFailure); }

// An MPI call that failed, in MPI's words, as the rank that ends the job for it says it.
// MPI that could not start as the program needs it: "queens-cluster: MPI could not start as
// queens-cluster needs it: it gives the thread level MPI_THREAD_SINGLE, and the ranks need
// MPI_THREAD_FUNNELED".
inline std::string mpi_not_started(const std::string& why) {
  return line("MPI could not start as queens-cluster needs it: " + why);
}

inline std::string mpi_init_failed(int code) {
  return mpi_not_started("MPI_Init_thread returned " + std::to_string(code));
}
inline std::string thread_level_too_low(const std::string& level, const std::string& needed) {
  return mpi_not_started("it gives the thread level " + level + ", and the ranks need " + needed);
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

// An MPI call that failed, in MPI's words, as the rank that ends the job for it says it.
inline std::string out_of_reach(int rank, const std::string& what) {
  return ending_the_job("rank " + std::to_string(rank) + " is out of reach (" + what + ")");
}
inline std::string mpi_failed(const std::string& what) {
  return ending_the_job("MPI failed: " + what);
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
