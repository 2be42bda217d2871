#include "mpi_link.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "heartbeat.h"

namespace {

// A rank that ends gives its last messages this long to leave.
constexpr auto kSendGrace = std::chrono::seconds(2);

}  // namespace

MpiSession::MpiSession(int& argc, char**& argv) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
}

MpiSession::~MpiSession() { MPI_Finalize(); }

MpiLink::MpiLink() {
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
}

MpiLink::~MpiLink() { wait_for_sends(); }

void MpiLink::send(int to, Tag tag, Words words) {
  Sending& sending = sending_.emplace_back(Sending{std::move(words), MPI_REQUEST_NULL});
  // MPI takes the count as an int; messages are a few dozen words.
  MPI_Isend(sending.words.data(), static_cast<int>(sending.words.size()), MPI_INT64_T, to,
            static_cast<int>(tag), MPI_COMM_WORLD, &sending.request);
}

void MpiLink::finish_sends() {
  for (auto it = sending_.begin(); it != sending_.end();) {
    int done = 0;
    MPI_Test(&it->request, &done, MPI_STATUS_IGNORE);
    it = done != 0 ? sending_.erase(it) : std::next(it);
  }
}

void MpiLink::wait_for_sends() {
  const auto give_up = std::chrono::steady_clock::now() + kSendGrace;
  finish_sends();
  while (!sending_.empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(kLookEvery);
    finish_sends();
  }
}

std::optional<Received> MpiLink::receive() {
  finish_sends();
  int waiting = 0;
  MPI_Status status;
  MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &waiting, &status);
  if (waiting == 0) return std::nullopt;
  int count = 0;
  MPI_Get_count(&status, MPI_INT64_T, &count);
  Received received{status.MPI_SOURCE, static_cast<Tag>(status.MPI_TAG),
                    Words(static_cast<std::size_t>(count > 0 ? count : 0))};
  // The message has arrived, so this returns at once.
  MPI_Recv(received.words.data(), count, MPI_INT64_T, status.MPI_SOURCE, status.MPI_TAG,
           MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return received;
}

void MpiLink::stop_others(int status) {
  for (int other = 0; other < size_; ++other) {
    if (other != rank_) send(other, Tag::kStop, {status});
  }
  wait_for_sends();
}

void MpiLink::abort_job(int status) {
  MPI_Abort(MPI_COMM_WORLD, status);
  std::_Exit(status);  // MPI_Abort does not return; should it, the process still ends
}
