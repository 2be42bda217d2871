/*
 * Turns parts and their counts into runs of 64-bit words and back. Both ends must use the same n:
 * each reader checks the length against it before it indexes a word, and gives nothing for a
 * message that does not fit.
 */
#include "messages.h"

#include <cmath>

#include "unit_generator.h"

Words part_words(const Part& part) {
  Words words{part.sequence};
  for (const Column column : part.path) words.push_back(column);
  return words;
}

std::optional<Part> part_from(const Words& words, std::int32_t n) {
  // The sequence takes the first word, so with n = 8 a message holds 1 to 6 words.
  if (words.empty() || words.size() - 1 > static_cast<std::size_t>(n - 3)) return std::nullopt;
  Part part{words[0], {}};
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] < 0 || words[i] >= n) return std::nullopt;
    part.path.push_back(static_cast<Column>(words[i]));
  }
  if (!node_of_path(n, part.path)) return std::nullopt;
  return part;
}

// The seconds travel as whole microseconds.
Words count_words(const PartCount& part, std::int32_t n) {
  Words words{part.sequence, part.count.found ? 1 : 0, part.count.visits,
              static_cast<std::int64_t>(std::llround(part.seconds * 1e6))};
  // Every row's column goes out even when nothing was found, since count_from takes only 4 + n
  // words.
  for (std::int32_t row = 0; row < n; ++row) words.push_back(part.count.columns[row]);
  return words;
}

std::optional<PartCount> count_from(const Words& words, std::int32_t n) {
  // A count is never negative; a message that says otherwise is not one of ours.
  if (words.size() != static_cast<std::size_t>(4 + n) || words[2] < 0) return std::nullopt;
  PartCount part{words[0], {words[2], words[1] != 0, {}}, static_cast<double>(words[3]) / 1e6};
  for (std::int32_t row = 0; row < n; ++row) {
    part.count.columns[row] = static_cast<Column>(words[4 + static_cast<std::size_t>(row)]);
  }
  return part;
}
