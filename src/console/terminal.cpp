#include "terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

ProgressTarget progress_target_on_standard_error() {
  if (isatty(STDERR_FILENO) == 0) return {};
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return {};
  ProgressTarget target{&std::cerr, 80};
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) target.width = size.ws_col;
  return target;
}
