#pragma once

#include <array>
#include <streambuf>

// A stream's device that writes to a POSIX descriptor. A descriptor that is non-blocking and
// full (a pipe whose reader is slow) is waited for with poll until it has room, and an
// interrupted write is tried again, so nothing is lost; any other failure fails the stream, and
// what was held for it is dropped.
class DescriptorOutput : public std::streambuf {
 public:
  explicit DescriptorOutput(int descriptor);
  ~DescriptorOutput() override;
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool write_out();

  int descriptor_;
  std::array<char, 8192> buffer_;
};

// Whether nobody can read what is written to the descriptor any more: a pipe or a socket whose
// reading end has closed, or a terminal hung up. Looks without waiting, and writes nothing.
bool reader_gone(int descriptor);
