/*
 * Decides whether standard error can show a progress line and, if so, returns a target whose look
 * callback measures the terminal anew on each call. Windows asks the console's screen buffer,
 * POSIX the terminal driver. Where a size query fails, the default width of TerminalView stands.
 */
#include "terminal.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

namespace {

// Only a console has a screen buffer; a pipe or a file has none. A console has no background
// job to keep out of.
bool look_at_console(TerminalView& view) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (err == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(err, &info) == 0) return false;
  // Both edges are inclusive, so Left 0 and Right 79 give 80 columns.
  view.width = info.srWindow.Right - info.srWindow.Left + 1;
  return true;
}

}  // namespace

bool in_foreground_of_standard_error() { return true; }

ProgressTarget progress_target_on_standard_error() {
  TerminalView view;
  if (!look_at_console(view)) return {};
  ProgressTarget target;
  target.stream = &std::cerr;
  target.look = [] {
    TerminalView now;
    // The result can be ignored: a failed look leaves the width at 80.
    look_at_console(now);
    return now;
  };
  target.erase_on_signals = true;
  return target;
}

#else

bool in_foreground_of_standard_error() {
  const pid_t group = tcgetpgrp(STDERR_FILENO);
  return group == -1 || group == getpgrp();
}

namespace {

TerminalView look_at_standard_error() {
  TerminalView view;
  view.in_foreground = in_foreground_of_standard_error();
  winsize size{};
  // A terminal may report 0 columns; the width then stays 80.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) view.width = size.ws_col;
  return view;
}

}  // namespace

ProgressTarget progress_target_on_standard_error() {
  if (isatty(STDERR_FILENO) == 0) return {};
  const char* term = std::getenv("TERM");
  // An unset TERM does not rule the terminal out.
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return {};
  ProgressTarget target;
  target.stream = &std::cerr;
  target.look = look_at_standard_error;
  target.erase_on_signals = true;
  return target;
}

#endif
