#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  std::string out;
  std::string err;
  int exit_status = -1;  // -1 when the process did not exit normally
  int signal = 0;        // the signal that ended it, if one did
};

// How the input reaches the program's standard input.
enum class Feed {
  file,                   // a file that holds it
  endless_pipe,           // a pipe that gives it again and again, as `yes` does
  late_nonblocking_pipe,  // a pipe, non-blocking at the program's end, that gives it after a second
};

struct RunOptions {
  const char* stdout_path = nullptr;  // receives standard output instead (say /dev/full)
  const char* stdin_path = nullptr;   // gives standard input instead of the input (say a folder)
  Feed feed = Feed::file;             // how the input comes, when no stdin_path is given
  std::vector<int> closed = {};       // descriptors the program starts without (0, 1)
  unsigned timeout_seconds = 120;     // a process still running then is killed (SIGALRM)
  std::vector<std::string> environment = {};  // NAME=value settings added to the test's own
  // Standard output a pipe of one page, non-blocking at the program's end, that the test starts
  // to read only after a second (with the input from a file).
  bool late_nonblocking_stdout = false;
};

// Runs command (its first word found on PATH when it has no slash), with the input on its
// standard input, and returns what it wrote.
ProcessResult run_process(const std::vector<std::string>& command, const std::string& input,
                          const RunOptions& options = {});

// The program the end-to-end tests run: QUEENS_PROGRAM, or the one this build made, started
// through QUEENS_LAUNCHER when set (its words split at blanks: "bash scripts/wine.sh", or
// "qemu-aarch64 -L /usr/aarch64-linux-gnu"). The driver itself always runs here, natively.
ProcessResult run_program(const std::vector<std::string>& args, const std::string& input,
                          const RunOptions& options = {});

// Text with its line ends as the program under test writes them: CR-LF when QUEENS_LINE_END is
// "crlf" (a Windows build), otherwise unchanged.
std::string as_written(const std::string& text);
