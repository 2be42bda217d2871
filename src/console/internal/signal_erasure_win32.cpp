#include <windows.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "signal_erasure.h"

namespace {

// Held by every write of the line and by the handler, which runs on a thread of its own.
std::mutex line_mutex;
bool line_ended = false;  // the handler has erased the line for good
std::size_t erase_columns = 0;

constexpr std::array<char, 64> kBlanks = [] {
  std::array<char, 64> blanks{};
  blanks.fill(' ');
  return blanks;
}();

void write_to_standard_error(const char* text, std::size_t length) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  WriteFile(err, text, static_cast<DWORD>(length), &written, nullptr);
}

// Blanks the columns the line may cover and leaves the cursor where it began.
void blank_the_line() {
  write_to_standard_error("\r", 1);
  for (std::size_t left = erase_columns; left > 0;) {
    const std::size_t piece = std::min(left, kBlanks.size());
    write_to_standard_error(kBlanks.data(), piece);
    left -= piece;
  }
  write_to_standard_error("\r", 1);
}

BOOL WINAPI erase_then_end(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    const std::lock_guard lock(line_mutex);
    if (!line_ended) {
      blank_the_line();
      line_ended = true;
    }
  }
  return FALSE;  // the system's own handler, next in line, ends the process as before
}

}  // namespace

SignalsLeftToTheLine::SignalsLeftToTheLine() = default;
SignalsLeftToTheLine::~SignalsLeftToTheLine() = default;

SignalErasure::SignalErasure(const SignalsLeftToTheLine* left, int /*terminal: the console's own*/)
    : enabled_(left != nullptr) {}

SignalErasure::~SignalErasure() { disarm(); }

void SignalErasure::arm(std::size_t columns) {
  if (!enabled_) return;
  {
    const std::lock_guard lock(line_mutex);
    erase_columns = columns;
  }
  if (!armed_) armed_ = SetConsoleCtrlHandler(erase_then_end, TRUE) != 0;
}

void SignalErasure::disarm() {
  if (!armed_) return;
  SetConsoleCtrlHandler(erase_then_end, FALSE);
  armed_ = false;
}

void SignalErasure::write(const std::function<void()>& draw_or_erase) {
  if (!enabled_) {
    draw_or_erase();
    return;
  }
  const std::lock_guard lock(line_mutex);
  if (!line_ended) draw_or_erase();
}

bool SignalErasure::erased_by_stop() { return false; }  // a console has no stop
