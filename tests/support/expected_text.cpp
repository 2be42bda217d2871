/*
 * Builds the expected output as strings, from the fixed texts up to whole passes. A pass joins
 * banner, prompt, explanation and report in the order they are printed; argument_pass differs from
 * keyboard_pass only by the echoed argument after the prompt.
 */
#include "support/expected_text.h"

#include <sstream>

std::string banner_and_prompt() {
  return "***=== THE N (>=4) QUEENS PROBLEM (Demo by Dr. Quarn) ===***\n"
         "Number of Rows(N) For NxN Chessboard (to Exit, type 3 or less): ";
}

std::string explanation_lines() {
  return "The Coordinates of the N-Queens are given by (Row#,Col#).\n"
         "Rows & Colums are numbered between 1 ~ N; (1,1) is at Lower-Left corner.\n\n";
}

std::string too_small(const std::string& n) { return "N = " + n + " is too SMALL! Let N >= 4."; }

std::string too_big(const std::string& n) { return "N = " + n + " is too BIG! Let N <= 50."; }

std::string expected_report(const std::vector<int>& columns, std::int64_t moves) {
  const int n = static_cast<int>(columns.size());
  std::ostringstream text;
  text << n << "-Queens problem solution: \n";
  for (int row = 1; row <= n; ++row) text << "(" << row << "," << columns[row - 1] << "); ";
  text << "\n\nThe number of moves is " << moves << "\n\n";
  // A cell takes four characters and one more bar closes the row, so 4 columns give 17 dashes.
  const std::string border = std::string(4 * n + 1, '-') + "\n";
  // Row N is drawn first to put (1,1) at the lower left: for 2, 4, 1, 3 the top line has its queen
  // in column 3.
  for (int row = n; row >= 1; --row) {
    text << border;
    for (int column = 1; column <= n; ++column) {
      text << (column == columns[row - 1] ? "| Q " : "|   ");
    }
    text << "|\n";
  }
  text << border << "\n";
  return text.str();
}

std::string keyboard_pass(const std::vector<int>& columns, std::int64_t moves) {
  return banner_and_prompt() + explanation_lines() + expected_report(columns, moves);
}

std::string argument_pass(const std::string& echo, const std::vector<int>& columns,
                          std::int64_t moves) {
  return banner_and_prompt() + echo + "\n" + explanation_lines() + expected_report(columns, moves);
}
