#pragma once

#include <functional>
#include <ostream>

#include "progress.h"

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
  // The signals that end or stop the program erase a line shown there first, with writes of
  // their own (signal_erasure.h).
  bool erase_on_signals = false;
  ProgressLine::Clearing clearing = ProgressLine::Clearing::blanks;
  // The terminal's descriptor that the signals' erasing is written to on POSIX, or -1.
  int descriptor = -1;
  // Set when the report goes to the same terminal: waits until the terminal can take more, and
  // answers false once it never will. The erasing before the report then waits for a paused
  // terminal, as the report itself would; otherwise nothing the line writes ever waits.
  std::function<bool()> wait_for_room = {};
};

// Standard error, when it is a terminal that can show a progress line (one whose TERM is not
// "dumb"), looked at anew before each draw: its width (80 when it reports none), and whether
// the program is in its foreground job. On POSIX only the program's controlling terminal can
// show it, written through a descriptor of its own that never waits. Otherwise no target.
ProgressTarget progress_target_on_standard_error();
