#include "standard_input.h"

#include <cerrno>
#include <cstdio>

#if !defined(_WIN32)
#include <poll.h>
#include <unistd.h>
#endif

namespace {

#if !defined(_WIN32)
// True once the descriptor has something to say: data, its end, or an error for the read.
bool wait_for_input() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    if (poll(&input, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}
#endif

}  // namespace

InputStop why_standard_input_stopped() {
  if (std::ferror(stdin) == 0) return {};
  const int error = errno;
  if (error == EINTR) {
    std::clearerr(stdin);
    return {InputStop::Kind::pause_over, 0};
  }
#if !defined(_WIN32)
  if ((error == EAGAIN || error == EWOULDBLOCK) && wait_for_input()) {
    std::clearerr(stdin);
    return {InputStop::Kind::pause_over, 0};
  }
#endif
  return {InputStop::Kind::error, error};
}
