#include "prompt_loop.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "board.h"
#include "number_reading.h"
#include "output_check.h"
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

int run_prompt_loop(int argc, const char* const* argv, const ConsoleStreams& console) {
  std::ostream& out = console.out;
  const bool argument_mode = argc >= 2;
  for (;;) {
    out << kBanner << kPrompt;
    std::int32_t n = 0;
    if (argument_mode) {
      n = convert_argument(argv[1]);
      out << n << std::endl;
    } else {
      // Nothing more is worth reading once nothing can be written.
      if (!flushed(out)) return kFailureStatus;
      const KeyboardRead read = read_keyboard(console.in, console.why_input_stopped);
      if (!read.number) {
        out << "\n";  // ends the prompt's line; the input has nothing more to give, or fails
        if (read.error == 0) return 0;
        console.err << kInputFailureStart << std::strerror(read.error) << kInputFailureEnd
                    << std::flush;
        return kFailureStatus;
      }
      n = *read.number;
    }
    if (write_closing_message_if_outside(n, out)) return 1;

    out << kFirstExplanation << kSecondExplanation;
    // What was written shows before a long search, and no search runs for a report that could
    // not be written.
    if (!flushed(out)) return kFailureStatus;
    {
      const ProgressReporter reporter(console.progress, n);  // erases its line before the report
      solve_queens(n);
    }
    print_solution_report(n, out);
    if (!flushed(out)) return kFailureStatus;
    // The argument would give the same N again, forever.
    if (argument_mode) return 0;
  }
}
