#pragma once

#include <functional>
#include <ostream>

// A terminal as it is at the moment a line is to be drawn on it.
struct TerminalView {
  bool in_foreground = true;  // false while the program runs as a background job there
  int width = 80;
};

// Where a progress line may go: a terminal's stream, or nowhere.
struct ProgressTarget {
  std::ostream* stream = nullptr;
  int width = 80;  // the terminal's width when there is no look
  // Looked at before every draw and before the erasing, when set: the line is fitted to the
  // terminal as it is then, and drawn only while the program is in its foreground job, so that
  // it is never stopped for terminal output (SIGTTOU) and never draws over the shell.
  std::function<TerminalView()> look = {};
  // The stream is standard error, so the signals that end the program may erase a line shown
  // there with writes of their own (signal_erasure.h).
  bool erase_on_signals = false;
};

// Standard error, when it is a terminal that can show a progress line (one whose TERM is not
// "dumb"), looked at anew before each draw: its width (80 when it reports none), and whether
// the program is in its foreground job. Otherwise no target.
ProgressTarget progress_target_on_standard_error();

// Whether the program is in the foreground job of the terminal on standard error; always, when
// standard error is no terminal or not the controlling one, which has no background to keep out
// of. Async-signal-safe, so that a signal handler may ask too.
bool in_foreground_of_standard_error();
