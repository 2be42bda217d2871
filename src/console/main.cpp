/*
 * Chooses the search kernel, runs the prompt loop on the standard streams, and makes its status
 * the exit status after a last flush.
 */
#include <cstdlib>
#include <iostream>

#include "kernel_setting.h"
#include "output_check.h"
#include "prompt_loop.h"
#include "search_state.h"
#include "standard_input.h"
#include "standard_output.h"
#include "terminal.h"

int main(int argc, char** argv) {
  const StandardOutput standard_output;
  trace_enabled = false;
  // Set before the loop starts, so an unknown cap is reported ahead of the loop's own output.
  search_kernel = fastest_kernel(cap_for_setting(std::getenv("QUEENS_MAX_ISA"), std::cerr));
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
