#pragma once

#include <chrono>
#include <optional>

#include "messages.h"
#include "problem.h"

// A message that has arrived.
struct Received {
  int from = 0;
  Tag tag = Tag::kHeartbeat;
  Words words;
};

// The job's ranks as one rank sees them, whatever carries the messages: MPI in a job
// (mpi_link.h), a test's script of the other ranks in the unit tests. Nothing here waits: sends
// go out in the background and receives take only what has arrived. Only the thread that made
// the link may use it.
class Link {
 public:
  virtual ~Link() = default;

  virtual int rank() const = 0;
  virtual int size() const = 0;

  virtual void send(int to, Tag tag, Words words) = 0;

  // The next message that has arrived, if any.
  virtual std::optional<Received> receive() = 0;

  // Whether a message from the rank has arrived. Rank 0 writes to a rank only after it, since a
  // connection that both ends open at once is one that MPI's transport can fail on.
  virtual bool heard_from(int rank) const = 0;

  // Sends kStop with the status to every other rank; first waits, up to within, to hear from
  // every rank.
  virtual void stop_others(int status, std::chrono::steady_clock::duration within) = 0;

  // The first send or receive that failed, as the line of the rank that ends the job for it
  // says: "queens-cluster: rank 2 is out of reach (...); ending the job". From then on the link
  // sends and receives nothing.
  virtual const std::optional<Problem>& failure() const = 0;
};
