#include "mpi_session.h"

#include <mpi.h>

#include "bounded_exit.h"

MpiSession::MpiSession(int& argc, char**& argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
  MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
}

void MpiSession::leave(int status) { end_within(kLeaveWithin, status); }

int MpiSession::finish(int status) {
  MPI_Finalize();
  return status;
}
