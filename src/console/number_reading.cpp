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
  explicit StreamSource(std::streambuf& buffer) : buffer_(buffer) {}
  int peek() { return buffer_.sgetc(); }
  void advance() { buffer_.sbumpc(); }

 private:
  std::streambuf& buffer_;
};

}  // namespace

std::optional<std::int32_t> read_number(std::istream& in) {
  // The sentry flushes the tied output, so the prompt shows before the program waits.
  const std::istream::sentry sentry(in, true);
  if (!sentry || in.rdbuf() == nullptr) return std::nullopt;
  StreamSource source(*in.rdbuf());
  const auto number = convert(source);
  if (source.peek() == kEnd) in.setstate(std::ios::eofbit);
  return number;
}

std::int32_t convert_argument(const char* text) {
  TextSource source(text);
  return convert(source).value_or(0);
}
