#pragma once

#include <array>
#include <streambuf>

// The device a progress line is written through on POSIX: a descriptor of the terminal's own,
// opened non-blocking, so that no write waits for a terminal whose output is paused (Ctrl-S) or
// full. What the terminal does not take at once is dropped, never kept for later: each sync
// tells whether everything written since the sync before reached the terminal, so that the line
// knows when what it left on the screen is uncertain.
class LineOutput : public std::streambuf {
 public:
  explicit LineOutput(int descriptor);
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  void pass_on();

  int descriptor_;
  bool failed_ = false;  // something since the last sync did not reach the terminal
  std::array<char, 1024> buffer_;
};

// Waits until the terminal behind the descriptor can take more, or a signal comes; false once it
// never will (hung up, or failing).
bool wait_for_room(int descriptor);
