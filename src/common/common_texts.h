#pragma once

// What both programs write on standard error, after their own name ("queens: ",
// "queens-cluster: "), exactly as it appears on screen.

// Once, when standard output could not be written.
inline constexpr const char* kOutputFailure = "could not write to standard output";

// Once, when memory the program needs cannot be had.
inline constexpr const char* kOutOfMemory = "out of memory";

// Once, for a value of QUEENS_MAX_ISA the program does not know, around the value and the names
// it knows: "ignoring QUEENS_MAX_ISA=avx3 (expected avx512, avx2 or none)".
inline constexpr const char* kIgnoredSettingStart = "ignoring QUEENS_MAX_ISA=";
inline constexpr const char* kIgnoredSettingMiddle = " (expected ";
inline constexpr const char* kIgnoredSettingEnd = ")";

// Once, around N, when the search ends without a solution for a board that has one: "internal
// error: the search for N = 8 ended without a solution".
inline constexpr const char* kInternalErrorStart = "internal error: the search for N = ";
inline constexpr const char* kInternalErrorEnd = " ended without a solution";
