#pragma once

#include <cstdint>
#include <istream>
#include <optional>

// One conversion rule for both ways N arrives: skip blanks, tabs, line feeds, vertical tabs,
// form feeds and carriage returns; take one optional sign and the run of decimal digits after
// it; the first other character ends the number and stays unread. No digit gives 0, and values
// outside the 32-bit signed range are clamped to its ends.

// Reads N from the keyboard. Flushes the tied output stream first. Empty when nothing but
// white space is left before the end of input.
std::optional<std::int32_t> read_number(std::istream& in);

// Converts the first command-line argument; nothing but white space gives 0.
std::int32_t convert_argument(const char* text);
