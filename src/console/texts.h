#pragma once

// The texts of the dialogue and the one-line messages on standard error, exactly as they appear
// on screen. "\n" ends a line without a flush; the others end where the code says. The report's
// texts and the progress line's words are shared with the cluster executable (src/report/), and
// the search writes its own trace lines (trace.cpp).
inline constexpr const char* kBanner =
    "***=== THE N (>=4) QUEENS PROBLEM (Demo by Dr. Quarn) ===***\n";
inline constexpr const char* kPrompt =
    "Number of Rows(N) For NxN Chessboard (to Exit, type 3 or less): ";
inline constexpr const char* kFirstExplanation =
    "The Coordinates of the N-Queens are given by (Row#,Col#).\n";
inline constexpr const char* kSecondExplanation =
    "Rows & Colums are numbered between 1 ~ N; (1,1) is at Lower-Left corner.\n\n";
inline constexpr const char* kClosingStart = "N = ";
inline constexpr const char* kTooSmallEnd = " is too SMALL! Let N >= 4.";
inline constexpr const char* kTooBigMiddle = " is too BIG! Let N <= ";
inline constexpr const char* kTooBigEnd = ".";

// Written to standard error, once, when standard output could not be written.
inline constexpr const char* kOutputFailure = "queens: could not write to standard output\n";

// Written to standard error, once, when memory the program needs cannot be had.
inline constexpr const char* kOutOfMemory = "queens: out of memory\n";

// Written to standard error, once, when a read of standard input fails, around the system's
// reason: "queens: could not read standard input: Is a directory".
inline constexpr const char* kInputFailureStart = "queens: could not read standard input: ";
inline constexpr const char* kInputFailureEnd = "\n";

// Written to standard error, once, for a value of QUEENS_MAX_ISA the program does not know,
// around the value and the names it knows: "queens: ignoring QUEENS_MAX_ISA=avx3 (expected
// avx512, avx2 or none)".
inline constexpr const char* kIgnoredSettingStart = "queens: ignoring QUEENS_MAX_ISA=";
inline constexpr const char* kIgnoredSettingMiddle = " (expected ";
inline constexpr const char* kIgnoredSettingEnd = ")\n";

// Written to standard error, once, around N, when the search ends without a solution for a
// board that has one: "queens: internal error: the search for N = 8 ended without a solution".
inline constexpr const char* kInternalErrorStart = "queens: internal error: the search for N = ";
inline constexpr const char* kInternalErrorEnd = " ended without a solution\n";

// Written to standard error, once, around N, when the first solution's move count does not fit
// in 64 bits: "queens: the number of moves for N = 50 is beyond 64 bits".
inline constexpr const char* kMovesBeyondStart = "queens: the number of moves for N = ";
inline constexpr const char* kMovesBeyondEnd = " is beyond 64 bits\n";
