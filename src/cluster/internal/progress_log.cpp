/*
 * Builds one newline-ended line of progress: board size, moves, time, speed, ranks and threads,
 * then share exactly as passed in, then the position the search has reached.
 */
#include "progress_log.h"

#include "cluster_texts.h"
#include "progress_text.h"

std::string progress_log_line(std::int32_t n, WideCount moves, std::chrono::seconds elapsed,
                              double moves_per_second, int ranks, int threads,
                              std::span<const Column> position, const std::string& share) {
  std::string line = std::string(kProgramPrefix) + "N = " + std::to_string(n) + ": " +
                     short_count(static_cast<double>(moves)) + " moves, " + clock_time(elapsed) +
                     ", " + short_count(moves_per_second) + " moves/s, " + std::to_string(ranks) +
                     (ranks == 1 ? " rank, " : " ranks, ") + std::to_string(threads) +
                     (threads == 1 ? " thread" : " threads") + share;
  // An empty position leaves the ending out; 0-based columns 0, 4, 7 show as ", at 1 5 8".
  if (!position.empty()) {
    line += ", at";
    for (const Column column : position) line += " " + std::to_string(column + 1);
  }
  return line + "\n";
}
