#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "progress_text.h"

// The one line of progress shown on a terminal during a long search, such as
// "searching N = 44: 6.1e13 moves, 12:03, 8.4e10 moves/s, at 1 3 5 2 4 9 11 13 15 6 8 19 ...",
// where the columns after "at" are those of the first rows of the latest part of the tree
// counted in search order, as many as fit. It appears once the search has run for a second, is
// rewritten in place at most four times a second, leaves the last column of the terminal it is
// drawn on free, so that it never wraps, and is erased without a trace.
// Each draw leaves the cursor at the start of the line's row. A terminal that narrows and wraps
// the line anew keeps the cursor on the line's first row (or on the screen's first row, when the
// line's start has moved above the screen), so what is cleared from there down takes every piece
// on the screen; and a control character the terminal echoes (^C) lands on the line itself.
// A write that does not reach the terminal whole leaves the line's state uncertain: the next
// write starts again from the start of the row and clears all that may be left.
// The clock is passed in, so the timing can be tested without waiting.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // How what a line leaves behind is cleared: by blanks over it, or, on a terminal that takes
  // ANSI escapes, from the line's start to the end of the screen, which also takes the rows
  // that a terminal narrowed since the draw has wrapped the line onto.
  enum class Clearing { blanks, to_end_of_screen };

  ProgressLine(std::ostream& out, int terminal_width, std::int32_t n, Clock::time_point start,
               Clock::duration first_shown = std::chrono::seconds(1),
               Clearing clearing = Clearing::blanks);

  // Shows the moves counted so far, and where the search stands (columns of the first rows,
  // counted from 0), when it is time to.
  void update(Clock::time_point now, std::int64_t moves,
              const std::vector<std::int32_t>& position = {});

  // update in two steps, for a caller that must act just before the line is drawn: whether it
  // is time to draw, and the drawing.
  bool due(Clock::time_point now) const;
  void draw(Clock::time_point now, std::int64_t moves,
            const std::vector<std::int32_t>& position = {});

  // Fits the next draw and the erasing to a terminal now this wide.
  void fit(int terminal_width);

  // The most characters the line may hold on the terminal it was last fitted to.
  std::size_t room() const { return room_; }

  // Whether something of the line may be on the screen: drawn and not erased since, or written
  // in part.
  bool shown() const { return shown_; }

  // Removes the line, when it may be shown, and leaves the cursor where the line began. When
  // the terminal does not take the whole erasing, the line still counts as shown.
  void erase();

  // Writes nothing, and no longer counts a line as shown: what it drew is no longer where the
  // cursor is (the program went to the background), and the next draw starts afresh.
  void forget();

 private:
  std::string text(Clock::time_point now, std::int64_t moves,
                   const std::vector<std::int32_t>& position) const;
  bool passed_on();

  std::ostream& out_;
  std::size_t room_ = 0;  // the most characters the line may hold
  std::int32_t n_;
  Clock::time_point start_;
  Clock::duration first_shown_;
  Clearing clearing_;
  Clock::time_point last_shown_;
  std::int64_t last_moves_ = 0;
  std::size_t shown_length_ = 0;  // the columns from the row's start that may hold the line
  bool shown_ = false;
};
