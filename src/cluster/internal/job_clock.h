#pragma once

#include <chrono>

// The time as a rank's own thread reads it, and its sleep between looks: the system's in a job,
// a test's own in the unit tests, which go through hours of a job's silence limits in moments.
class JobClock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~JobClock() = default;
  virtual TimePoint now() const = 0;
  virtual void sleep(Duration duration) = 0;
};

// The system's steady clock, and a real sleep.
class SystemClock final : public JobClock {
 public:
  TimePoint now() const override;
  void sleep(Duration duration) override;
};
