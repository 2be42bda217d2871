#pragma once

#include <mpi.h>

#include <list>
#include <optional>

#include "messages.h"

// A message that has arrived.
struct Received {
  int from = 0;
  Tag tag = Tag::kHeartbeat;
  Words words;
};

// The job's ranks as this rank sees them. Nothing here waits: sends go out in the background and
// receives take only what has arrived, so that a rank's own thread sleeps between looks instead
// of spinning a core inside MPI the way a blocking call would. Only the thread that made the
// link may use it.
class MpiLink {
 public:
  MpiLink();
  MpiLink(const MpiLink&) = delete;
  MpiLink& operator=(const MpiLink&) = delete;
  ~MpiLink();  // gives the sends still going out a moment to finish

  int rank() const { return rank_; }
  int size() const { return size_; }

  void send(int to, Tag tag, Words words);

  // The next message that has arrived, if any; finishes the sends that can finish.
  std::optional<Received> receive();

  // Sends kStop with the status to every other rank and gives the sends a moment to leave.
  void stop_others(int status);

  // Ends the whole job at once, every rank of it.
  [[noreturn]] void abort_job(int status);

 private:
  struct Sending {
    Words words;
    MPI_Request request = MPI_REQUEST_NULL;
  };

  void finish_sends();
  void wait_for_sends();

  int rank_ = 0;
  int size_ = 1;
  std::list<Sending> sending_;
};

// MPI for the life of main: started with threads that never call MPI besides the main one, and
// finished at the end.
class MpiSession {
 public:
  MpiSession(int& argc, char**& argv);
  ~MpiSession();
  MpiSession(const MpiSession&) = delete;
  MpiSession& operator=(const MpiSession&) = delete;
};
