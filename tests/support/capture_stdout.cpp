/*
 * Swaps the stream buffer of std::cout for a string's while action runs, then restores it.
 */
#include "support/capture_stdout.h"

#include <iostream>
#include <sstream>

std::string capture_stdout(const std::function<void()>& action) {
  std::ostringstream captured;
  std::streambuf* const original = std::cout.rdbuf(captured.rdbuf());
  action();
  std::cout.rdbuf(original);
  return captured.str();
}
