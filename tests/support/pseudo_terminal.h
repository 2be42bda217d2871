#pragma once

// A pseudo-terminal for the POSIX tests of what the program does on a terminal.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_name_ = ptsname(master_);
  }
  ~PseudoTerminal() { hang_up(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ready() const { return master_ >= 0 && !slave_name_.empty(); }
  const std::string& slave_name() const { return slave_name_; }

  // The terminal's end as a program sees it, opened anew; it never becomes the controlling
  // terminal of the opener unless asked.
  int open_slave(int flags, bool controlling = false) const {
    return open(slave_name_.c_str(), flags | (controlling ? 0 : O_NOCTTY));
  }

  // What the program has written to the terminal since the last read, waiting at most
  // `milliseconds` for the first of it.
  std::string read_written(int milliseconds) {
    std::string text;
    pollfd readable{master_, POLLIN, 0};
    for (int wait = milliseconds; master_ >= 0 && poll(&readable, 1, wait) == 1; wait = 0) {
      char buffer[4096];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

  // Closes the terminal's other end, as a terminal window that is closed does.
  void hang_up() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slave_name_;
};
