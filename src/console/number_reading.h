#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>

// One conversion rule for both ways N arrives, the one queens-cluster reads its N by too
// (number_rule.h): blanks skipped, one optional sign and the run of decimal digits after it, the
// first other character left unread; no digit gives 0, and values outside the 32-bit signed
// range are clamped to its ends.

// What the keyboard's stream met when its buffer gave no character: the end of the input; a
// pause that is over (an interrupted read, or a non-blocking input that now has data), so the
// read goes on; or an error, with its errno value.
struct InputStop {
  enum class Kind { end, pause_over, error };
  Kind kind = Kind::end;
  int error = 0;
};

// Asked each time the stream's buffer gives no character.
using InputStopCheck = std::function<InputStop()>;

struct KeyboardRead {
  std::optional<std::int32_t> number;  // empty at the end of input and after a failed read
  int error = 0;                       // the errno value of a failed read, otherwise 0
};

// Reads N from the keyboard. Flushes the tied output stream first. No number when nothing but
// white space is left before the end of input, or when a read fails, even after some digits:
// the program cannot know what would have followed them.
KeyboardRead read_keyboard(std::istream& in, const InputStopCheck& why_stopped);

// The same for a stream whose buffer runs dry only at the end of its input (a string's).
std::optional<std::int32_t> read_number(std::istream& in);

// Converts the first command-line argument; nothing but white space gives 0.
std::int32_t convert_argument(const char* text);
