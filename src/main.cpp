#include <cstdlib>
#include <iostream>
#include <new>

#include "board.h"
#include "common_texts.h"
#include "exit_status.h"
#include "kernel_setting.h"
#include "output_check.h"
#include "placement_stack.h"
#include "prompt_loop.h"
#include "search_state.h"
#include "standard_input.h"
#include "standard_output.h"
#include "terminal.h"
#include "texts.h"

namespace {

int run(int argc, char** argv) {
  const StandardOutput standard_output;
  trace_enabled = false;
  const KernelSetting setting = read_kernel_setting(std::getenv("QUEENS_MAX_ISA"));
  if (setting.ignored) std::cerr << kProgramPrefix << *setting.ignored << "\n" << std::flush;
  search_kernel = fastest_kernel(setting.cap);
  const ConsoleStreams console{std::cin,
                               std::cout,
                               std::cerr,
                               why_standard_input_stopped,
                               progress_target_on_standard_error(),
                               standard_output_abandoned,
                               meet_abandoned_output};
  const int status = run_prompt_loop(argc, argv, console);
  return status_after_output(status, std::cout, std::cerr);
}

}  // namespace

// Memory that cannot be had ends the run with one line, never with an abort: the placement stack
// made before main, or anything the run asks for later (the search goes on with less where it
// can, and says so by throwing only where it cannot).
int main(int argc, char** argv) {
  if (placement_stack.capacity() < kMaxBoardSize) {
    std::cerr << kProgramPrefix << kOutOfMemory << "\n" << std::flush;
    return kStatusFailure;
  }
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << kProgramPrefix << kOutOfMemory << "\n" << std::flush;
    return kStatusFailure;
  }
}
