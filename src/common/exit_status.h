#pragma once

// Every status the program ends with, apart from the death by a signal that ends it from
// outside (which a shell reports as 128 and the signal's number).

// The keyboard's input ended, or the one N of the command line has had its report.
inline constexpr int kStatusDone = 0;

// N was below 4 or above 50: the closing message was the last text.
inline constexpr int kStatusClosed = 1;

// Standard output could not be written, standard input could not be read, or memory ran out;
// one line on standard error says which.
inline constexpr int kStatusFailure = 2;

// The search ended without a solution for a board that has one: a fault of the program, said in
// one line on standard error, since no board is better than a wrong one.
inline constexpr int kStatusInternalError = 3;
