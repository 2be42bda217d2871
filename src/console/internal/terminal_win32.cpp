#include <windows.h>

#include <iostream>

#include "terminal.h"

namespace {

// Only a console has a screen buffer; a pipe or a file has none. A console has no background
// job to keep out of.
bool look_at_console(TerminalView& view) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (err == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(err, &info) == 0) return false;
  view.width = info.srWindow.Right - info.srWindow.Left + 1;
  return true;
}

}  // namespace

ProgressTarget progress_target_on_standard_error() {
  TerminalView view;
  if (!look_at_console(view)) return {};
  ProgressTarget target;
  target.stream = &std::cerr;
  target.look = [] {
    TerminalView now;
    look_at_console(now);
    return now;
  };
  target.erase_on_signals = true;
  return target;
}
