#pragma once

#include <string>
#include <string_view>

// Text from outside (a file name, an argument, a setting) as it can be shown on one line of a
// terminal: printable ASCII as it is, a backslash as \\, any other byte (an escape sequence's
// start, a line end) as \xNN in lower-case hexadecimal.
std::string printable(std::string_view text);
