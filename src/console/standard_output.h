#pragma once

#include <memory>
#include <streambuf>

// Standard output as the program writes it, while this lives: on POSIX std::cout writes
// through a device of its own on descriptor 1, which waits (poll) while a non-blocking output is
// full instead of losing what it could not write, as a keyboard read waits for its input. Made
// once, in main, before anything is written; ended after the last flush. A file that reaches the
// size limit fails the write there, as a full disk does (SIGXFSZ, at its default action, is
// ignored). On Windows it leaves std::cout as it is.
class StandardOutput {
 public:
  StandardOutput();
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

 private:
  std::unique_ptr<std::streambuf> device_;
  std::streambuf* before_ = nullptr;
};

// Whether nobody can read standard output any more: on POSIX, the reader of a pipe or socket
// gone, or a terminal hung up. It looks at most every quarter second and answers false in
// between, so the search's threads may ask as often as they like. Windows cannot tell a pipe's
// reader gone: always false there.
bool standard_output_abandoned();

// What a write to standard output meets once its reader has gone, done without a write: SIGPIPE
// on POSIX when it is a pipe or a socket, which ends the program unless it is ignored or
// blocked; nothing for a terminal hung up, where the write fails. Nothing on Windows.
void meet_abandoned_output();
