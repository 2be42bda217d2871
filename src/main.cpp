#include <cstdlib>
#include <iostream>

#include "kernel_setting.h"
#include "output_check.h"
#include "prompt_loop.h"
#include "search_state.h"
#include "terminal.h"

int main(int argc, char** argv) {
  trace_enabled = false;
  search_kernel = kernel_for_setting(std::getenv("QUEENS_MAX_ISA"), std::cerr);
  const int status =
      run_prompt_loop(argc, argv, std::cin, std::cout, progress_target_on_standard_error());
  return status_after_output(status, std::cout, std::cerr);
}
