#include "number_reading.h"

#include <string>

namespace {

constexpr int kEnd = std::char_traits<char>::eof();

bool is_blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Source: peek() gives the next character or kEnd, advance() consumes it.
template <typename Source>
std::optional<std::int32_t> convert(Source& source) {
  while (is_blank(source.peek())) source.advance();
  if (source.peek() == kEnd) return std::nullopt;

  bool negative = false;
  if (source.peek() == '+' || source.peek() == '-') {
    negative = source.peek() == '-';
    source.advance();
  }
  // Past 2^31 the value only needs to stay past it, so it stops growing there.
  constexpr std::int64_t kSaturation = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  while (is_digit(source.peek())) {
    if (magnitude <= kSaturation) magnitude = magnitude * 10 + (source.peek() - '0');
    source.advance();
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

class TextSource {
 public:
  explicit TextSource(const char* text) : next_(text) {}
  int peek() const { return *next_ == '\0' ? kEnd : static_cast<unsigned char>(*next_); }
  void advance() { ++next_; }

 private:
  const char* next_;
};

class StreamSource {
 public:
  StreamSource(std::streambuf& buffer, const InputStopCheck& why_stopped)
      : buffer_(buffer), why_stopped_(why_stopped) {}

  // kEnd also after a failed read; error() then tells it from the end of input.
  int peek() {
    for (;;) {
      const int c = buffer_.sgetc();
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
  if (source.error() != 0) {
    in.setstate(std::ios::badbit);
    return {std::nullopt, source.error()};
  }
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
