#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

// The one line of progress shown on a terminal during a long search, such as
// "searching N = 36: 1.2e11 moves, 0:42, 2.8e9 moves/s". It appears once the search has run
// for a second, is rewritten in place at most four times a second, never reaches the last
// column of the terminal (so it never wraps), and is erased without a trace. The clock is
// passed in, so the timing can be tested without waiting.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressLine(std::ostream& out, int terminal_width, std::int32_t n, Clock::time_point start,
               Clock::duration first_shown = std::chrono::seconds(1));

  // Shows the moves counted so far, when it is time to.
  void update(Clock::time_point now, std::int64_t moves);

  // Removes the line, when it is shown, and leaves the cursor where the line began.
  void erase();

 private:
  std::string text(Clock::time_point now, std::int64_t moves) const;

  std::ostream& out_;
  std::size_t room_;  // the most characters the line may hold
  std::int32_t n_;
  Clock::time_point start_;
  Clock::duration first_shown_;
  Clock::time_point last_shown_;
  std::int64_t last_moves_ = 0;
  std::size_t shown_length_ = 0;
  bool shown_ = false;
};

// Counts as short as a glance needs: 1234, 1.2e11.
std::string short_count(double count);

// Elapsed time as M:SS, or H:MM:SS from an hour on.
std::string clock_time(std::chrono::seconds elapsed);
