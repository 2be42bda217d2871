/*
 * Writes a solution as text: heading, coordinates, move count, then the picture. Coordinates and
 * picture both decide each square through one test against the columns, so they agree on where the
 * queens stand. The span must hold at least n entries.
 */
#include "solution_report.h"

#include "report_texts.h"

namespace {

bool holds_queen(std::span<const Column> columns, std::int32_t row, std::int32_t column) {
  return columns[static_cast<std::size_t>(row)] == column;
}

// Columns 1, 3, 0, 2 give (1,2); (2,4); (3,1); (4,3); on one line.
void write_coordinates(std::ostream& out, std::int32_t n, std::span<const Column> columns) {
  for (std::int32_t row = 0; row < n; ++row) {
    for (std::int32_t column = 0; column < n; ++column) {
      if (holds_queen(columns, row, column)) out << "(" << row + 1 << "," << column + 1 << "); ";
    }
  }
  out << std::endl << std::endl;
}

void write_border(std::ostream& out, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) out << kBorderPiece;
  out << kBorderEnd << std::endl;
}

// Top row first, so the first row of the board is drawn at the bottom.
void write_picture(std::ostream& out, std::int32_t n, std::span<const Column> columns) {
  for (std::int32_t row = n - 1; row >= 0; --row) {
    write_border(out, n);
    for (std::int32_t column = 0; column < n; ++column) {
      out << (holds_queen(columns, row, column) ? kQueenCell : kEmptyCell);
    }
    out << kRowEnd;
  }
  // Each row draws only the border above it, so the bottom edge comes last.
  write_border(out, n);
}

}  // namespace

void write_solution_report(std::ostream& out, std::int32_t n, std::span<const Column> columns,
                           WideCount moves) {
  out << n << kHeadingEnd;
  write_coordinates(out, n, columns);
  out << kMoveLineStart << to_decimal(moves) << std::endl;
  out << std::endl;
  write_picture(out, n, columns);
  out << std::endl;
}
