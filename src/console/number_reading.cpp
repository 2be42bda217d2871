/*
 * Reads N from a stream or an argument by one rule: each entry point wraps its text in a source,
 * and convert runs scan_number over it. A read error stays in the source, so read_keyboard asks
 * for it after the scan and before using the number.
 */
#include "number_reading.h"

#include <string>

#include "number_rule.h"

namespace {

constexpr int kEnd = kEndOfText;

template <typename Source>
std::optional<std::int32_t> convert(Source& source) {
  return scan_number(source).value;
}

class StreamSource {
 public:
  StreamSource(std::streambuf& buffer, const InputStopCheck& why_stopped)
      : buffer_(buffer), why_stopped_(why_stopped) {}

  // kEnd also after a failed read; error() then tells it from the end of input.
  int peek() {
    for (;;) {
      const int c = buffer_.sgetc();
      // Once a failure is recorded the check is not asked again, so its errno value stays.
      if (c != kEnd || failure_ != 0) return c;
      const InputStop stop = why_stopped_();
      if (stop.kind == InputStop::Kind::end) return kEnd;
      if (stop.kind == InputStop::Kind::error) {
        failure_ = stop.error;
        return kEnd;
      }
    }
  }
  void advance() { buffer_.sbumpc(); }
  int error() const { return failure_; }

 private:
  std::streambuf& buffer_;
  const InputStopCheck& why_stopped_;
  int failure_ = 0;
};

}  // namespace

KeyboardRead read_keyboard(std::istream& in, const InputStopCheck& why_stopped) {
  // The sentry flushes the tied output, so the prompt shows before the program waits.
  const std::istream::sentry sentry(in, true);
  if (!sentry || in.rdbuf() == nullptr) return {};
  StreamSource source(*in.rdbuf(), why_stopped);
  const auto number = convert(source);
  // Digits already scanned are dropped here: 12 followed by a failed read gives no number.
  if (source.error() != 0) {
    in.setstate(std::ios::badbit);
    return {std::nullopt, source.error()};
  }
  // Reading the buffer directly sets no stream state, so the end is marked by hand.
  if (source.peek() == kEnd) in.setstate(std::ios::eofbit);
  return {number, 0};
}

std::optional<std::int32_t> read_number(std::istream& in) {
  return read_keyboard(in, [] { return InputStop{}; }).number;
}

std::int32_t convert_argument(const char* text) {
  TextSource source(text);
  return convert(source).value_or(0);
}
