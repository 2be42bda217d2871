#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "problem.h"
#include "unit.h"
#include "wide_count.h"

// Where a search stands, as a checkpoint file keeps it: everything in search order up to and
// including the subtree below the node of position has been counted, visits in all, and the
// search goes on after that subtree. A finished search keeps its answer instead.
struct Checkpoint {
  struct Answer {
    std::vector<Column> columns;  // of rows 0 to n - 1
    WideCount moves = 0;

    friend bool operator==(const Answer&, const Answer&) = default;
  };

  std::int32_t n = 0;
  WideCount visits = 0;
  std::vector<Column> position;  // empty before anything is counted
  std::optional<Answer> answer;
  // How long the job's runs together have counted to get here, in milliseconds: the progress
  // line of a resumed run goes on from it. A file of version 1 does not keep it (0).
  std::int64_t milliseconds = 0;
  // The first solution the user gave the count, when one was: its progress is told against the
  // estimate of its work. Files of version 3 keep it, and only they.
  std::optional<std::vector<Column>> first_solution = std::nullopt;

  friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
};

// The newest version this program writes; it reads this one and every one before it. A
// checkpoint without a first solution is written in version 2, as earlier builds read it too.
inline constexpr int kCheckpointVersion = 3;
int version_for(const Checkpoint& checkpoint);

// The file's text: small lines of words and decimal numbers, columns 1-based as the program
// shows them, and last a checksum (CRC-32) of everything before it:
//   queens-cluster checkpoint 2
//   n 36
//   visits 1234
//   seconds 3725.125
//   position 1 3 5 2 4
//   crc32 89abcdef
// A finished search has "solution" (the columns of rows 1 to n) and "moves" lines instead of
// "position". Version 1 had no "seconds" line; version 3 has a "first-solution" line after it
// (1-based columns). A version can be asked for, to write a file as an earlier build wrote it.
std::string checkpoint_text(const Checkpoint& checkpoint, std::optional<int> version = {});

// The most row visits a search for n can be said to have made: a visit costs at most n + 1
// moves, and the moves must fit in a WideCount.
WideCount most_visits(std::int32_t n);

// Reads a checkpoint of a search for n, of any version this program reads, accepting only what
// checkpoint_text writes in that version, byte for byte, with a checksum that matches, row
// visits within most_visits(n), and either a position the search can stop at or a solution
// whose moves follow from the visits. Whether the position lies before the first solution, the
// visits are those of the tree before it, or the solution is the first, only the search itself
// could tell: an edited file with its checksum made anew passes. A text refused gets the line
// that names the file (file: its path as the lines show it) and what is wrong with it: "is
// empty", "is for N = 35, not 36", ...
Expected<Checkpoint> read_checkpoint(std::string_view text, std::int32_t n,
                                     const std::string& file);
