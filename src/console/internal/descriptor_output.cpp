#include "descriptor_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

// True once the descriptor has room, or something to say that the next write will meet: the
// reader gone (SIGPIPE), or an error.
bool wait_for_room(int descriptor) {
  pollfd output{descriptor, POLLOUT, 0};
  for (;;) {
    if (poll(&output, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

DescriptorOutput::DescriptorOutput(int descriptor) : descriptor_(descriptor) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorOutput::~DescriptorOutput() { write_out(); }

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (!write_out()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int DescriptorOutput::sync() { return write_out() ? 0 : -1; }

bool DescriptorOutput::write_out() {
  const char* at = pbase();
  bool written = true;
  while (at < pptr()) {
    const ssize_t count = ::write(descriptor_, at, static_cast<std::size_t>(pptr() - at));
    if (count > 0) {
      at += count;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for_room(descriptor_)) {
      continue;
    }
    written = false;
    break;
  }
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

bool reader_gone(int descriptor) {
  pollfd output{descriptor, 0, 0};  // no event asked for: only the ones always reported
  return poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}
