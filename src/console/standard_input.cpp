/*
 * Judges from stdin's error flag and errno whether reading can go on.
 */
#include "standard_input.h"

#include <cerrno>
#include <cstdio>

#include "input_wait.h"

InputStop why_standard_input_stopped() {
  if (std::ferror(stdin) == 0) return {};
  const int error = errno;
  if (error == EINTR) {
    // Left set, the flag would make a later end of input look like a failed read.
    std::clearerr(stdin);
    return {InputStop::Kind::pause_over, 0};
  }
  if ((error == EAGAIN || error == EWOULDBLOCK) && wait_for_input()) {
    std::clearerr(stdin);
    return {InputStop::Kind::pause_over, 0};
  }
  return {InputStop::Kind::error, error};
}
