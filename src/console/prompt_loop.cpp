#include "prompt_loop.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "board.h"
#include "common_texts.h"
#include "exit_status.h"
#include "number_reading.h"
#include "output_check.h"
#include "report.h"
#include "search.h"
#include "search_state.h"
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

// The run's one failure, said once: nothing more is written or read after it.
int output_lost(const ConsoleStreams& console) {
  console.err << kProgramPrefix << kOutputFailure << "\n" << std::flush;
  return kStatusFailure;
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
      if (!flushed(out)) return output_lost(console);
      const KeyboardRead read = read_keyboard(console.in, console.why_input_stopped);
      if (!read.number) {
        out << "\n";  // ends the prompt's line; the input has nothing more to give, or fails
        if (read.error == 0) return kStatusDone;
        console.err << kInputFailureStart << std::strerror(read.error) << kInputFailureEnd
                    << std::flush;
        return kStatusFailure;
      }
      n = *read.number;
    }
    if (write_closing_message_if_outside(n, out)) return kStatusClosed;

    out << kFirstExplanation << kSecondExplanation;
    // What was written shows before a long search, and no search runs for a report that could
    // not be written.
    if (!flushed(out)) return output_lost(console);
    SolveResult result;
    {
      const ProgressReporter reporter(console.progress, n);  // erases its line before the report
      search_called_off = console.reader_gone;
      result = solve_queens(n);
      search_called_off = {};
    }
    switch (result.outcome) {
      case SolveOutcome::kSolved:
        break;
      case SolveOutcome::kCalledOff:
        // Nobody can read the report any more: the run ends as writing it would have ended it.
        console.meet_lost_reader();
        out.setstate(std::ios::badbit);
        return output_lost(console);
      case SolveOutcome::kNoSolution:
        // Every board from 4 up has a solution. Should the search ever say otherwise, no board
        // is better than a wrong one.
        console.err << kProgramPrefix << kInternalErrorStart << n << kInternalErrorEnd << "\n"
                    << std::flush;
        return kStatusInternalError;
    }
    print_solution_report(n, result, out);
    if (!flushed(out)) return output_lost(console);
    // The argument would give the same N again, forever.
    if (argument_mode) return kStatusDone;
  }
}
