#include "line_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

LineOutput::LineOutput(int descriptor) : descriptor_(descriptor) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

LineOutput::int_type LineOutput::overflow(int_type c) {
  pass_on();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (failed_) return traits_type::eof();
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int LineOutput::sync() {
  pass_on();
  const bool whole = !failed_;
  failed_ = false;
  return whole ? 0 : -1;
}

void LineOutput::pass_on() {
  const char* at = pbase();
  while (!failed_ && at < pptr()) {
    const ssize_t count = ::write(descriptor_, at, static_cast<std::size_t>(pptr() - at));
    if (count > 0) {
      at += count;
    } else if (count == 0 || errno != EINTR) {
      failed_ = true;  // paused, full, hung up: the rest is dropped
    }
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool wait_for_room(int descriptor) {
  pollfd output{descriptor, POLLOUT, 0};
  if (poll(&output, 1, -1) < 0) return errno == EINTR;
  return (output.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}
