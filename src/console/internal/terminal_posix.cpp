#include "terminal_posix.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "line_output.h"
#include "terminal.h"

bool in_foreground_of(int terminal) {
  const pid_t group = tcgetpgrp(terminal);
  return group != -1 && group == getpgrp();
}

namespace {

bool same_terminal(int first, int second) {
  struct stat one {};
  struct stat other {};
  return fstat(first, &one) == 0 && fstat(second, &other) == 0 && S_ISCHR(one.st_mode) &&
         S_ISCHR(other.st_mode) && one.st_rdev == other.st_rdev;
}

ProgressTarget target_on_standard_error() {
  if (isatty(STDERR_FILENO) == 0) return {};
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return {};
  // Standard error's terminal must be the controlling one (tcgetsid fails on any other), which
  // /dev/tty then opens anew: a descriptor of the line's own, whose O_NONBLOCK the shell and the
  // terminal's other programs do not share, as they share descriptor 2's. Anyone may open
  // /dev/tty, also a program that runs as another user than the terminal's owner.
  if (tcgetsid(STDERR_FILENO) == -1) return {};
  const int terminal = open("/dev/tty", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return {};
  // Kept for the whole run; the system closes it at exit.
  static LineOutput device(terminal);
  static std::ostream stream(&device);
  ProgressTarget target;
  target.stream = &stream;
  target.look = [terminal] {
    TerminalView view;
    view.in_foreground = in_foreground_of(terminal);
    winsize size{};
    if (ioctl(terminal, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) view.width = size.ws_col;
    return view;
  };
  target.erase_on_signals = true;
  target.clearing = ProgressLine::Clearing::to_end_of_screen;
  target.descriptor = terminal;
  if (same_terminal(STDOUT_FILENO, STDERR_FILENO)) {
    target.wait_for_room = [terminal] { return wait_for_room(terminal); };
  }
  return target;
}

}  // namespace

ProgressTarget progress_target_on_standard_error() {
  static const ProgressTarget target = target_on_standard_error();
  return target;
}
