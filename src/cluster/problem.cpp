#include "problem.h"

#include <cstring>

namespace {

// strerror_r as the C library declares it: the GNU one returns the text, which may or may not
// be in the buffer; the POSIX one fills the buffer and returns 0 or an error.
[[maybe_unused]] std::string reason_given(const char* text, const char*) { return text; }
[[maybe_unused]] std::string reason_given(int, const char* buffer) { return buffer; }

}  // namespace

// strerror_r rather than strerror, since the checkpoint's writer thread may ask at the same time.
std::string system_reason(int error) {
  char buffer[256] = "";
  return reason_given(strerror_r(error, buffer, sizeof buffer), buffer);
}
