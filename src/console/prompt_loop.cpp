#include "prompt_loop.h"

#include <cstdint>
#include <optional>

#include "board.h"
#include "number_reading.h"
#include "report.h"
#include "search.h"
#include "texts.h"

namespace {

// Writes the closing message when n is outside the limits; true when it did.
bool write_closing_message_if_outside(std::int32_t n, std::ostream& out) {
  if (n < kMinBoardSize) {
    out << kClosingStart << n << kTooSmallEnd;
    return true;
  }
  if (n > kMaxBoardSize) {
    out << kClosingStart << n << kTooBigMiddle << kMaxBoardSize << kTooBigEnd;
    return true;
  }
  return false;
}

}  // namespace

int run_prompt_loop(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                    const ProgressTarget& progress) {
  const bool argument_mode = argc >= 2;
  for (;;) {
    out << kBanner << kPrompt;
    std::int32_t n = 0;
    if (argument_mode) {
      n = convert_argument(argv[1]);
      out << n << std::endl;
    } else {
      const std::optional<std::int32_t> read = read_number(in);
      if (!read) {
        out << "\n";  // ends the prompt's line; the input has nothing more to give
        return 0;
      }
      n = *read;
    }
    if (write_closing_message_if_outside(n, out)) return 1;

    out << kFirstExplanation << kSecondExplanation;
    {
      const ProgressReporter reporter(progress, n);  // erases its line before the report
      solve_queens(n);
    }
    print_solution_report(n, out);
    // The argument would give the same N again, forever.
    if (argument_mode) return 0;
  }
}
