#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "input_wait.h"

// A non-blocking input with no data yet is waited for (poll, not a spin).
bool wait_for_input() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    if (poll(&input, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}
