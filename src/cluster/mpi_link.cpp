/*
 * Carries messages between ranks with nonblocking sends and probes, polled from the caller's
 * thread. A send stays in a list until MPI has finished with its buffer, and each receive also
 * clears finished ones. The results of both pass through one check that keeps the first failure,
 * after which the waiting loops end at once. Stopping the others marks them as awaited, and the
 * destructor reads until each has said its last word or time runs out.
 */
#include "mpi_link.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "bounded_exit.h"
#include "cluster_texts.h"
#include "heartbeat.h"

namespace {

// A rank that ends gives its last messages this long to leave.
constexpr auto kSendGrace = std::chrono::seconds(2);

std::string error_text(int code) {
  char text[MPI_MAX_ERROR_STRING];
  int length = 0;
  if (MPI_Error_string(code, text, &length) != MPI_SUCCESS) {
    return "MPI error " + std::to_string(code);
  }
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

MpiLink::MpiLink() {
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
  heard_.assign(static_cast<std::size_t>(size_), false);
  awaited_.assign(static_cast<std::size_t>(size_), false);
}

MpiLink::~MpiLink() {
  // Each step has its own two seconds of grace, so together they can take about four.
  read_until_last_words();
  wait_for_sends();
}

// A negative rank means the call names none, which picks the wording of the problem. Later
// failures also return false but leave the first in place.
bool MpiLink::succeeded(int code, int rank) {
  if (code == MPI_SUCCESS) return true;
  if (failure_) return false;
  const std::string what = error_text(code);
  failure_ = Problem(rank < 0 ? mpi_failed(what) : out_of_reach(rank, what));
  return false;
}

void MpiLink::send(int to, Tag tag, Words words) {
  if (failure_) return;
  // MPI reads the words until the request completes, so they live in a list, whose elements stay
  // put while others come and go.
  Sending& sending = sending_.emplace_back(Sending{to, std::move(words), MPI_REQUEST_NULL});
  // MPI takes the count as an int; messages are a few dozen words.
  const int code =
      MPI_Isend(sending.words.data(), static_cast<int>(sending.words.size()), MPI_INT64_T, to,
                static_cast<int>(tag), MPI_COMM_WORLD, &sending.request);
  if (!succeeded(code, to)) sending_.pop_back();
}

void MpiLink::finish_sends() {
  for (auto it = sending_.begin(); it != sending_.end() && !failure_;) {
    int done = 0;
    const bool tested = succeeded(MPI_Test(&it->request, &done, MPI_STATUS_IGNORE), it->to);
    // A failed test also drops its entry, and the failure it leaves behind ends the loop.
    it = tested && done == 0 ? std::next(it) : sending_.erase(it);
  }
}

void MpiLink::wait_for_sends() {
  const auto give_up = std::chrono::steady_clock::now() + kSendGrace;
  finish_sends();
  while (!sending_.empty() && !failure_ && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(kLookEvery);
    finish_sends();
  }
}

void MpiLink::read_until(const std::function<bool()>& done,
                         std::chrono::steady_clock::duration within) {
  const auto give_up = std::chrono::steady_clock::now() + within;
  while (!failure_ && !done() && std::chrono::steady_clock::now() < give_up) {
    // Takes everything waiting before the sleep, so a burst of messages costs one pause rather
    // than one each.
    while (receive()) {
    }
    std::this_thread::sleep_for(kLookEvery);
  }
}

void MpiLink::read_until_last_words() {
  // A rank says nothing after kBye, and its messages arrive in the order sent, so once each has
  // said it nothing of theirs is left unread.
  read_until([this] { return std::find(awaited_.begin(), awaited_.end(), true) == awaited_.end(); },
             kSendGrace);
}

std::optional<Received> MpiLink::receive() {
  finish_sends();
  if (failure_) return std::nullopt;
  int waiting = 0;
  MPI_Status status;
  // A probe for any source cannot blame a rank, hence -1.
  if (!succeeded(MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &waiting, &status), -1) ||
      waiting == 0) {
    return std::nullopt;
  }
  int count = 0;
  if (!succeeded(MPI_Get_count(&status, MPI_INT64_T, &count), status.MPI_SOURCE)) {
    return std::nullopt;
  }
  Received received{status.MPI_SOURCE, static_cast<Tag>(status.MPI_TAG),
                    Words(static_cast<std::size_t>(count > 0 ? count : 0))};
  // The message has arrived, so this returns at once.
  if (!succeeded(MPI_Recv(received.words.data(), count, MPI_INT64_T, status.MPI_SOURCE,
                          status.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE),
                 status.MPI_SOURCE)) {
    return std::nullopt;
  }
  if (received.from >= 0 && received.from < size_) {
    heard_[static_cast<std::size_t>(received.from)] = true;
    if (received.tag == Tag::kBye) awaited_[static_cast<std::size_t>(received.from)] = false;
  }
  return received;
}

void MpiLink::stop_others(int status, std::chrono::steady_clock::duration within) {
  read_until(
      [this] {
        for (int other = 0; other < size_; ++other) {
          if (other != rank_ && !heard_from(other)) return false;
        }
        return true;
      },
      within);
  // Runs even if some rank stayed silent for the whole wait. With four ranks, rank 0 sends the
  // status to 1, 2 and 3 and awaits kBye from each.
  for (int other = 0; other < size_; ++other) {
    if (other == rank_) continue;
    send(other, Tag::kStop, {status});
    awaited_[static_cast<std::size_t>(other)] = true;
  }
  wait_for_sends();
}

void MpiLink::abort_job(int status) {
  // Comes before MPI_Abort, so that the time limit already runs should that call hang.
  end_within(kLeaveWithin, status);
  MPI_Abort(MPI_COMM_WORLD, status);
  std::_Exit(status);  // MPI_Abort does not return; should it, the process still ends
}
