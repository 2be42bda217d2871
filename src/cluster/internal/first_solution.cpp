/*
 * Reads a first solution from the user's text and checks it against a checkpoint.
 * read_first_solution splits the text, turns each word into a number, then checks the count, the
 * range and the attacks in that order, returning the message for the first mistake it meets.
 * Columns are 1-based in text and messages and 0-based in the vectors; columns_text turns them
 * back.
 */
#include "first_solution.h"

#include <algorithm>
#include <cstdlib>

#include "cluster_texts.h"
#include "number_rule.h"
#include "printable.h"

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// The words between separators.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const auto start = std::find_if_not(text.begin(), text.end(), is_separator);
    const auto end = std::find_if(start, text.end(), is_separator);
    // After trailing separators both iterators meet at the end of text, which gives no word but
    // still empties it.
    if (start != end) words.emplace_back(start, static_cast<std::size_t>(end - start));
    text.remove_prefix(static_cast<std::size_t>(end - text.begin()));
  }
  return words;
}

// A column's 1-based number, leading zeros and all; 0 for anything else or beyond any board.
std::int32_t column_number(std::string_view word) {
  const bool digits =
      std::all_of(word.begin(), word.end(), [](char c) { return is_decimal_digit(c); });
  // Set apart from 0: -1 makes the whole text unreadable, while 0 is refused later as a column
  // outside the board.
  if (!digits) return -1;
  // 0012 becomes 12, and 000 keeps its last zero, so strtol has a digit to read.
  word.remove_prefix(std::min(word.find_first_not_of('0'), word.size() - 1));
  if (word.size() > 4) return 0;  // beyond every board
  return static_cast<std::int32_t>(std::strtol(std::string(word).c_str(), nullptr, 10));
}

}  // namespace

std::variant<std::vector<Column>, std::string> read_first_solution(std::string_view text,
                                                                   std::int32_t n) {
  const std::vector<std::string_view> words = words_of(text);
  std::vector<std::int32_t> numbers;
  for (const std::string_view word : words) {
    const std::int32_t number = column_number(word);
    if (number < 0) {
      return first_solution_unreadable(n, printable(text));
    }
    numbers.push_back(number);
  }
  if (numbers.size() != static_cast<std::size_t>(n)) {
    return first_solution_length(numbers.size(), n);
  }
  std::vector<Column> columns;
  for (std::size_t row = 0; row < numbers.size(); ++row) {
    if (numbers[row] < 1 || numbers[row] > n) {
      return first_solution_outside(printable(words[row]), row + 1, n);
    }
    columns.push_back(static_cast<Column>(numbers[row] - 1));
  }
  for (std::size_t row = 0; row < columns.size(); ++row) {
    for (std::size_t above = 0; above < row; ++above) {
      const int across =
          std::abs(static_cast<int>(columns[row]) - static_cast<int>(columns[above]));
      if (across == 0) {
        return first_solution_twice(columns[row] + 1, above + 1, row + 1);
      }
      // Columns 0 and 2 in rows 0 and 2 are 2 apart both ways, so those queens share a diagonal.
      if (across == static_cast<int>(row - above)) {
        return first_solution_attack(above + 1, row + 1);
      }
    }
  }
  return columns;
}

bool passed_by(std::span<const Column> position, std::span<const Column> solution) {
  if (position.empty()) return false;  // nothing counted yet
  // Position 1 3 against solution 1 3 0 2 compares equal to the prefix and counts as passed;
  // position 1 2 comes before it and does not.
  const std::span<const Column> prefix = solution.first(std::min(position.size(), solution.size()));
  // Lexicographic order is search order; a solution below position was counted with its subtree.
  return !std::lexicographical_compare(position.begin(), position.end(), prefix.begin(),
                                       prefix.end());
}

std::string columns_text(std::span<const Column> columns) {
  std::string text;
  for (const Column column : columns) {
    if (!text.empty()) text += ' ';
    text += std::to_string(column + 1);
  }
  return text;
}

std::optional<std::string> against_checkpoint(const std::vector<Column>& given,
                                              const Checkpoint& checkpoint,
                                              const std::string& file) {
  if (checkpoint.answer && checkpoint.answer->columns != given) {
    return first_solution_not_held(file, columns_text(checkpoint.answer->columns));
  }
  if (checkpoint.first_solution && *checkpoint.first_solution != given) {
    return first_solution_not_kept(file, columns_text(*checkpoint.first_solution));
  }
  // Asked only while the count is unfinished: with an answer, the comparison above has settled it.
  if (!checkpoint.answer && passed_by(checkpoint.position, given)) {
    return first_solution_passed(file, columns_text(checkpoint.position));
  }
  return std::nullopt;
}
