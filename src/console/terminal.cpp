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

ProgressTarget progress_target_on_standard_error() {
  // Only a console has a screen buffer; a pipe or a file has none.
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (err == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(err, &info) == 0) return {};
  return {&std::cerr, info.srWindow.Right - info.srWindow.Left + 1};
}

#else

ProgressTarget progress_target_on_standard_error() {
  if (isatty(STDERR_FILENO) == 0) return {};
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return {};
  ProgressTarget target{&std::cerr, 80};
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) target.width = size.ws_col;
  return target;
}

#endif
