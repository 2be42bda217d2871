#pragma once

#include <string>
#include <string_view>

// Text from outside (a file name, an argument) as it can be shown on one line of a terminal:
// printable ASCII as it is, a backslash as \\, any other byte as \xNN.
std::string printable(std::string_view text);
