#include "report.h"

#include "board.h"
#include "search_state.h"
#include "texts.h"

namespace {

void write_coordinates(std::int32_t n, std::ostream& out) {
  for (std::int32_t row = 0; row < n; ++row) {
    for (std::int32_t column = 0; column < n; ++column) {
      if (holds_queen(row, column)) out << "(" << row + 1 << "," << column + 1 << "); ";
    }
  }
  out << std::endl << std::endl;
}

void write_border(std::int32_t n, std::ostream& out) {
  for (std::int32_t i = 0; i < n; ++i) out << kBorderPiece;
  out << kBorderEnd << std::endl;
}

// Top row first, so the first row of the board is drawn at the bottom.
void write_picture(std::int32_t n, std::ostream& out) {
  for (std::int32_t row = n - 1; row >= 0; --row) {
    write_border(n, out);
    for (std::int32_t column = 0; column < n; ++column) {
      out << (holds_queen(row, column) ? kQueenCell : kEmptyCell);
    }
    out << kRowEnd;
  }
  write_border(n, out);
}

}  // namespace

void print_solution_report(std::int32_t n, std::ostream& out) {
  out << n << kHeadingEnd;
  write_coordinates(n, out);
  out << kMoveLineStart << move_count << std::endl;
  out << std::endl;
  write_picture(n, out);
  out << std::endl;
}
