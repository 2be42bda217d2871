#pragma once

#include <mpi.h>

#include <chrono>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "link.h"
#include "messages.h"
#include "problem.h"

// The job's ranks as this rank sees them. Nothing here waits: sends go out in the background and
// receives take only what has arrived, so that a rank's own thread sleeps between looks instead
// of spinning a core inside MPI the way a blocking call would. Only the thread that made the
// link may use it. MPI's errors come back as values rather than ending the process inside MPI:
// the first failed call is kept, and from then on the link sends and receives nothing.
class MpiLink final : public Link {
 public:
  MpiLink();
  MpiLink(const MpiLink&) = delete;
  MpiLink& operator=(const MpiLink&) = delete;
  // Gives the sends still going out a moment to finish, and reads what the ranks told to stop
  // still send, up to their last word: a message left unread as MPI ends is one that MPICH's
  // transport (UCX) warns of on standard output, after the report.
  ~MpiLink();

  int rank() const override { return rank_; }
  int size() const override { return size_; }

  void send(int to, Tag tag, Words words) override;

  // The next message that has arrived, if any; finishes the sends that can finish.
  std::optional<Received> receive() override;

  // Whether a message from the rank has arrived. A rank's first message opens the connection
  // between the two; rank 0 writes to a rank only after it, since a connection that both ends
  // open at once is one that Open MPI's TCP transport can fail on, ending the job.
  bool heard_from(int rank) const override { return heard_[static_cast<std::size_t>(rank)]; }

  // Sends kStop with the status to every other rank and gives the sends a moment to leave;
  // first waits, up to within, to hear from every rank (what arrives meanwhile is dropped). Each
  // rank answers with kBye, its last word, which the link waits for as it ends.
  void stop_others(int status, std::chrono::steady_clock::duration within) override;

  // Ends the whole job, every rank of it, or at least this process within kLeaveWithin.
  [[noreturn]] void abort_job(int status);

  // The first MPI call that failed, as the line of the rank that ends the job for it says:
  // "queens-cluster: rank 2 is out of reach (...); ending the job", or "MPI failed: ..." for a
  // call that names no rank.
  const std::optional<Problem>& failure() const override { return failure_; }

 private:
  struct Sending {
    int to = 0;
    Words words;
    MPI_Request request = MPI_REQUEST_NULL;
  };

  // False, and the failure kept, when an MPI call did not succeed.
  bool succeeded(int code, int rank);
  void finish_sends();
  void wait_for_sends();
  // Reads and drops what arrives until done() holds, the link fails or within has passed.
  void read_until(const std::function<bool()>& done, std::chrono::steady_clock::duration within);
  void read_until_last_words();

  int rank_ = 0;
  int size_ = 1;
  std::vector<bool> heard_;
  std::vector<bool> awaited_;  // told to stop, and not yet heard saying kBye
  std::list<Sending> sending_;
  std::optional<Problem> failure_;
};
