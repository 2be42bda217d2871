#pragma once

#include <string_view>
#include <utility>

// A file descriptor owned: closed when this goes, on every path. Safe in a signal handler, like
// everything here.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}  // -1: none
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      close();
      descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }

  int get() const { return descriptor_; }
  explicit operator bool() const { return descriptor_ >= 0; }

  // Closes it now: 0, or the errno value of a close that failed (a write the system took on
  // trust may fail only here). Nothing once closed.
  int close();

 private:
  int descriptor_ = -1;
};

// Writes all of bytes to the descriptor, going on after interrupted and partial writes. False
// when a write fails or writes nothing (errno tells why, when it was set).
bool write_all(int descriptor, std::string_view bytes);
