#pragma once

// The texts of the dialogue and the one-line messages on standard error, exactly as they appear
// on screen. "\n" ends a line without a flush; the others end where the code says. The report's
// texts and the progress line's words are shared with the cluster executable (src/report/), as
// are the messages both programs write (src/common/), and the search writes its own trace lines
// (trace.cpp).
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

// Every line on standard error starts with the program's name; the messages both programs
// write are common_texts.h's.
inline constexpr const char* kProgramPrefix = "queens: ";

// Written to standard error, once, when a read of standard input fails, around the system's
// reason: "queens: could not read standard input: Is a directory".
inline constexpr const char* kInputFailureStart = "queens: could not read standard input: ";
inline constexpr const char* kInputFailureEnd = "\n";
