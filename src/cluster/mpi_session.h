#pragma once

// MPI for the life of main, started with threads that never call MPI besides the main one.
class MpiSession {
 public:
  MpiSession(int& argc, char**& argv);
  MpiSession(const MpiSession&) = delete;
  MpiSession& operator=(const MpiSession&) = delete;

  // The rank leaves: whatever it still does, its link's last words and MPI's ending among it, it
  // ends with status within kLeaveWithin, should MPI wait on ranks that are frozen or out of
  // reach.
  void leave(int status);

  // Finishes MPI and returns status; leave() comes first.
  int finish(int status);
};
