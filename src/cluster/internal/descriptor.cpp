/*
 * Closes an owned descriptor at most once and writes whole buffers through partial writes.
 */
#include "descriptor.h"

#include <unistd.h>

#include <cerrno>

int Descriptor::close() {
  if (descriptor_ < 0) return 0;
  // Emptied before the close, so a close that fails isn't tried again.
  const int closed = ::close(std::exchange(descriptor_, -1));
  return closed == 0 ? 0 : errno;
}

bool write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t now = ::write(descriptor, bytes.data(), bytes.size());
    if (now < 0 && errno == EINTR) continue;
    if (now <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(now));
  }
  return true;
}
