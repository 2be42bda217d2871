#pragma once

#include <cstdint>

// How the search is cut into parts, one part being the subtree below a node of the part row:
// pure functions of what earlier parts cost. A part should take seconds on a rank: long enough
// that handing it out, adding it up and checkpointing weigh nothing against counting it, short
// enough that a rank called off after the first solution, or stopped by its scheduler, loses
// little. A short search gets shorter parts, so that it still spreads over every rank.

// The row of the first parts: deep enough that they take a moment on any rank, whose own speed
// is not known yet.
std::int32_t first_part_row(std::int32_t n);

// How long a part should take, in seconds, once the search has run for run_seconds over this
// many ranks: a small share of the time run, between a tenth of a second and ten seconds, and
// never so short that rank 0, taking the parts of every rank, is busy more than a tenth of the
// time (kRankZeroSecondsPerPart).
double target_part_seconds(double run_seconds, int ranks);

// Rank 0's own time for a part, measured (bench/): adding it up, keeping the checkpoint ready,
// and MPI's messages, some 3.5 microseconds on this machine, rounded up.
inline constexpr double kRankZeroSecondsPerPart = 5e-6;

// The part row after parts of this row took mean_seconds each: one row up (larger parts) when
// they took under a quarter of the target, one down when over four times it, within rows 1 to
// n - 3. Each row multiplies the size of a part several times, so the row settles.
std::int32_t next_part_row(std::int32_t n, std::int32_t row, double mean_seconds,
                           double target_seconds);

// Parts of one row judged together: one part says little.
inline constexpr int kPartsToJudgeBy = 4;
