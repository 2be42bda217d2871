#include "report.h"

#include "board.h"
#include "search_state.h"
#include "solution_report.h"

void print_solution_report(std::int32_t n, std::ostream& out) {
  // The board's queen of each row; a row without one keeps a column off the board.
  Columns columns;
  columns.fill(-1);
  for (std::int32_t row = 0; row < n; ++row) {
    for (std::int32_t column = n - 1; column >= 0; --column) {
      if (holds_queen(row, column))
        columns[static_cast<std::size_t>(row)] = static_cast<Column>(column);
    }
  }
  write_solution_report(out, n, std::span(columns).first(static_cast<std::size_t>(n)),
                        static_cast<WideCount>(move_count));
}
