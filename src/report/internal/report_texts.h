#pragma once

// The texts of the solution report, exactly as they appear on screen. "\n" ends a line without
// a flush; the others end where the code says.
inline constexpr const char* kHeadingEnd = "-Queens problem solution: \n";
inline constexpr const char* kMoveLineStart = "The number of moves is ";
inline constexpr const char* kQueenCell = "| Q ";
inline constexpr const char* kEmptyCell = "|   ";
inline constexpr const char* kRowEnd = "|\n";
inline constexpr const char* kBorderPiece = "----";
inline constexpr const char* kBorderEnd = "-";
