#include "mpi_session.h"

#include <mpi.h>

#include "bounded_exit.h"
#include "cluster_texts.h"

namespace {

const char* level_name(int level) {
  switch (level) {
    case MPI_THREAD_SINGLE:
      return "MPI_THREAD_SINGLE";
    case MPI_THREAD_FUNNELED:
      return "MPI_THREAD_FUNNELED";
    case MPI_THREAD_SERIALIZED:
      return "MPI_THREAD_SERIALIZED";
    case MPI_THREAD_MULTIPLE:
      return "MPI_THREAD_MULTIPLE";
    default:
      return "an unknown level";
  }
}

}  // namespace

MpiSession::MpiSession(int& argc, char**& argv) {
  int provided = MPI_THREAD_SINGLE;
  const int code = MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  if (code != MPI_SUCCESS) {
    // An MPI that reports this at all has not started: not even its error text can be asked.
    problem_ = Problem(mpi_init_failed(code));
    return;
  }
  started_ = true;
  MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
  if (MPI_Comm_rank(MPI_COMM_WORLD, &rank_) != MPI_SUCCESS) rank_ = -1;
  // The levels are ordered: each gives what the ones below it give.
  if (provided < MPI_THREAD_FUNNELED) {
    problem_ = Problem(thread_level_too_low(level_name(provided), level_name(MPI_THREAD_FUNNELED)));
  }
}

void MpiSession::leave(int status) { end_within(kLeaveWithin, status); }

int MpiSession::finish(int status) {
  if (started_) MPI_Finalize();
  return status;
}
