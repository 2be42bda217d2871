#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_status = -1;  // -1 when the process did not exit normally
  int signal = 0;        // the signal that ended it, if one did
};

// Runs the executable with the arguments, the input on its standard input, and returns what it
// wrote. stdout_path, when given, receives standard output instead (for example /dev/full).
// A process still running after timeout_seconds is killed.
ProcessResult run_process(const std::string& executable, const std::vector<std::string>& args,
                          const std::string& input, const char* stdout_path = nullptr,
                          unsigned timeout_seconds = 120);
