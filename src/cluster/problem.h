#pragma once

#include <string>
#include <utility>
#include <variant>

// What went wrong, as queens-cluster tells it: the whole line the user reads on standard error
// (the program's name first, no line end), and the errno value of the system's call that failed,
// when one did, for the stop's line, which gives the system's reason alone. The one way the
// cluster fails: nothing in it throws.
class Problem {
 public:
  explicit Problem(std::string line, int error = 0) : line_(std::move(line)), error_(error) {}

  const std::string& line() const { return line_; }
  int error() const { return error_; }

 private:
  std::string line_;
  int error_;
};

// The system's reason for an errno value, in its own words: "No space left on device".
std::string system_reason(int error);

// A value, or the problem that kept it from being had.
template <typename T>
class Expected {
 public:
  Expected(T value) : held_(std::move(value)) {}            // NOLINT: a value is expected
  Expected(Problem problem) : held_(std::move(problem)) {}  // NOLINT: so is a problem

  bool has_value() const { return std::holds_alternative<T>(held_); }
  explicit operator bool() const { return has_value(); }

  // The value, which must be there. Taken from a temporary, it is moved out.
  T& operator*() & { return std::get<T>(held_); }
  const T& operator*() const& { return std::get<T>(held_); }
  T&& operator*() && { return std::get<T>(std::move(held_)); }
  T* operator->() { return &std::get<T>(held_); }
  const T* operator->() const { return &std::get<T>(held_); }

  const Problem& problem() const { return std::get<Problem>(held_); }

 private:
  std::variant<T, Problem> held_;
};
