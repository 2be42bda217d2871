#pragma once

#include <string_view>

// Writes all of bytes to the descriptor, going on after interrupted and partial writes. False
// when a write fails or writes nothing (errno tells why, when it was set). Safe in a signal
// handler.
bool write_all(int descriptor, std::string_view bytes);
