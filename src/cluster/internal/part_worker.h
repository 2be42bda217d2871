#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "parallel_search.h"
#include "part_ledger.h"

// A rank's counting: a thread that takes the parts handed to the rank in turn and counts each
// with every processor the rank may run on, as queens counts a whole search. The rank's own
// thread only talks and waits.
class PartWorker {
 public:
  // options.threads, kernel and start_thread are used; a part's search is called off through
  // call_off_after().
  PartWorker(std::int32_t n, SearchOptions options);
  ~PartWorker();  // calls off what is left, and waits for the thread
  PartWorker(const PartWorker&) = delete;
  PartWorker& operator=(const PartWorker&) = delete;

  void give(Part part);

  // Parts numbered after sequence are no longer wanted: the one being counted stops within
  // milliseconds, and the waiting ones are dropped, without a count.
  void call_off_after(std::int64_t sequence);

  // Counts finished since the last call.
  std::vector<PartCount> take_counts();

  // Parts given and neither counted nor called off yet.
  std::size_t parts_held() const;

 private:
  void run();

  const std::int32_t n_;
  SearchOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Part> waiting_;
  std::vector<PartCount> counted_;
  std::int64_t wanted_up_to_;  // parts after this one are called off
  std::size_t counting_ = 0;   // 1 while a part is being counted
  bool stopping_ = false;
  std::thread thread_;
};
