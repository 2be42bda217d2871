#pragma once

// The job as one rank finds it, played by a unit test: the other ranks behind a Link, and time
// that passes only as the rank sleeps.
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "job_clock.h"
#include "link.h"

struct Sent {
  int to;
  Tag tag;
  Words words;
};

// The other ranks, as the test says they are: what the rank under test sends is kept, what they
// say is put in the inbox.
class FakeLink final : public Link {
 public:
  explicit FakeLink(int size, int rank = 0)
      : size_(size), rank_(rank), heard_(static_cast<std::size_t>(size), false) {}

  int rank() const override { return rank_; }
  int size() const override { return size_; }
  void send(int to, Tag tag, Words words) override { sent.push_back({to, tag, std::move(words)}); }
  std::optional<Received> receive() override {
    if (inbox.empty() || failure_) return std::nullopt;
    Received message = std::move(inbox.front());
    inbox.pop_front();
    heard_[static_cast<std::size_t>(message.from)] = true;
    return message;
  }
  bool heard_from(int rank) const override { return heard_[static_cast<std::size_t>(rank)]; }
  void stop_others(int status, std::chrono::steady_clock::duration) override {
    stopped_with.push_back(status);
  }
  const std::optional<Problem>& failure() const override { return failure_; }

  void fail(std::string line) { failure_ = Problem(std::move(line)); }

  std::vector<Sent> sent_to(int rank, Tag tag) const {
    std::vector<Sent> found;
    for (const Sent& message : sent) {
      if (message.to == rank && message.tag == tag) found.push_back(message);
    }
    return found;
  }

  std::deque<Received> inbox;
  std::vector<Sent> sent;
  std::vector<int> stopped_with;  // each stop_others() call's status

 private:
  int size_;
  int rank_;
  std::vector<bool> heard_;
  std::optional<Problem> failure_;
};

// Time that passes only as the rank under test sleeps, at once but for a moment for the counting
// threads; between two of its looks the other ranks have their say.
class FakeClock final : public JobClock {
 public:
  TimePoint now() const override { return now_; }
  void sleep(Duration duration) override {
    now_ += duration;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    ++looks;
    if (between_looks) between_looks();
  }

  std::function<void()> between_looks;
  long looks = 0;

 private:
  TimePoint now_{std::chrono::hours(1)};
};
