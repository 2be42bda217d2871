#pragma once

#include <optional>

#include "problem.h"

// MPI for the life of main, started with threads that never call MPI besides the main one.
class MpiSession {
 public:
  MpiSession(int& argc, char**& argv);
  MpiSession(const MpiSession&) = delete;
  MpiSession& operator=(const MpiSession&) = delete;

  // Why MPI could not start as the program needs it: it failed, or it gives a thread level
  // below MPI_THREAD_FUNNELED, which the ranks' counting threads beside the one that calls MPI
  // need. Then nothing else of MPI is used but finish().
  const std::optional<Problem>& problem() const { return problem_; }

  // Whether this process says the problem: rank 0 only, unless MPI failed to start, when no
  // process knows its rank and each says it.
  bool says_problem() const { return rank_ <= 0; }

  // The rank leaves: whatever it still does, its link's last words and MPI's ending among it, it
  // ends with status within kLeaveWithin, should MPI wait on ranks that are frozen or out of
  // reach.
  void leave(int status);

  // Finishes MPI, if it started, and returns status; leave() comes first.
  int finish(int status);

 private:
  bool started_ = false;
  int rank_ = -1;  // unknown until MPI has started
  std::optional<Problem> problem_;
};
