// queens-cluster: the first solution and its moves for one N, counted over every process of an
// MPI job, with a checkpoint that survives the job being stopped.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <variant>

#include "cluster_texts.h"
#include "command_line.h"
#include "coordinator.h"
#include "counting_rank.h"
#include "ending.h"
#include "estimate_run.h"
#include "exit_status.h"
#include "job_clock.h"
#include "kernel_setting.h"
#include "mpi_link.h"
#include "mpi_session.h"
#include "stop_signals.h"

namespace {

// A rank's ending: a status to return, or the end of the process or of the whole job. Rank 0's
// is carried out while its coordinator still holds the checkpoint's folder and writer as they
// stand.
int carry_out(const Ending& ending, MpiLink& link) {
  switch (ending.way) {
    case Ending::Way::kSignal:
      end_by_signal(ending.value);
    case Ending::Way::kWholeJob:
      link.abort_job(ending.value);
    case Ending::Way::kStatus:
      break;
  }
  return ending.value;
}

int run(int argc, char** argv, MpiLink& link) {
  const CommandLine command_line = parse_command_line(argc, argv);
  // Every rank reads the same command line, so each ends alike without a word between them.
  if (std::holds_alternative<HelpWanted>(command_line)) {
    if (link.rank() == 0) std::cout << kUsage << std::flush;
    return kClusterDone;
  }
  if (const auto* problem = std::get_if<Problem>(&command_line)) {
    if (link.rank() == 0) std::cerr << problem->line() << "\n" << std::flush;
    return kClusterFailure;
  }
  const ClusterOptions& options = std::get<ClusterOptions>(command_line);
  const KernelSetting setting = read_kernel_setting(std::getenv("QUEENS_MAX_ISA"));
  if (options.estimate) return estimate_count(options, setting, link);
  SystemClock clock;
  if (link.rank() != 0)
    return carry_out(count_parts(options, setting.cap, link, clock, std::cerr), link);
  Coordinator coordinator(options, setting, link, clock, std::cout, std::cerr);
  return carry_out(coordinator.run(), link);
}

}  // namespace

int main(int argc, char** argv) {
  // Noted from the start: a signal that comes while MPI starts still lets rank 0 write its
  // checkpoint, and other ranks end by it at their next look.
  note_stop_signals();
  MpiSession session(argc, argv);
  if (const std::optional<Problem>& problem = session.problem()) {
    if (session.says_problem()) std::cerr << problem->line() << "\n" << std::flush;
    return session.finish(kClusterFailure);
  }
  int status = kClusterDone;
  {
    MpiLink link;
    status = run(argc, argv, link);
    session.leave(status);
  }
  // A rank told by rank 0 that the job was stopped ends by the same signal, as rank 0 does: the
  // job's ranks end alike, and MPI's ending would wait for rank 0, which does not finalize.
  for (const int signal : {SIGTERM, SIGINT}) {
    if (status == stopped_status(signal)) end_by_signal(signal);
  }
  return session.finish(status);
}
