// The progress line's device, and the terminal it is written to, on a pseudo-terminal.
#include "line_output.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "support/pseudo_terminal.h"
#include "terminal.h"

namespace {

// A paused terminal (Ctrl-S) takes nothing, and the write says so at once instead of waiting;
// once the terminal goes on, the next write reaches it whole, with nothing of the one before.
TEST(LineOutput, APausedTerminalFailsTheWriteAtOnceAndTheNextOneStartsAfresh) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ready());
  const int line_end = terminal.open_slave(O_WRONLY | O_NONBLOCK);
  const int control = terminal.open_slave(O_RDWR);
  ASSERT_GE(line_end, 0);
  LineOutput device(line_end);
  std::ostream out(&device);

  tcflow(control, TCOOFF);
  out << "\rdropped" << std::flush;
  EXPECT_TRUE(out.fail());
  out.clear();
  tcflow(control, TCOON);
  EXPECT_EQ(terminal.read_written(100), "");
  out << "\rwhole" << std::flush;
  EXPECT_TRUE(out.good());
  EXPECT_EQ(terminal.read_written(1000), "\rwhole");

  // More than the device holds at once: still all of it.
  const std::string wide(5000, 'x');
  out << wide << std::flush;
  EXPECT_TRUE(out.good());
  std::string received;
  for (int tries = 0; tries < 100 && received.size() < wide.size(); ++tries) {
    received += terminal.read_written(100);
  }
  EXPECT_EQ(received, wide);
  close(control);
  close(line_end);
}

// Waiting for room ends when the terminal goes on, and answers false once it is hung up.
TEST(LineOutput, WaitingForRoomEndsWhenTheTerminalGoesOnOrHangsUp) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ready());
  const int line_end = terminal.open_slave(O_WRONLY | O_NONBLOCK);
  const int control = terminal.open_slave(O_RDWR);
  tcflow(control, TCOOFF);
  std::thread go_on([control] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tcflow(control, TCOON);
  });
  EXPECT_TRUE(wait_for_room(line_end));
  go_on.join();
  terminal.hang_up();
  EXPECT_FALSE(wait_for_room(line_end));
  close(control);
  close(line_end);
}

// Where a child whose standard error (and maybe output) is a pseudo-terminal finds a progress
// target, in a process of its own for each case, since the program finds its target once.
struct TargetCase {
  const char* name;
  bool controlling;   // the terminal is the child's controlling terminal
  bool foreground;    // ... and the child's process group its foreground one
  bool output_there;  // standard output is the same terminal
  const char* term;   // TERM, or nullptr to leave it unset
  bool file_instead;  // standard error is a file, not the terminal
  int expected;       // kTarget | kInForeground | kWaitsForRoom, as the child finds them
};

constexpr int kTarget = 1;
constexpr int kInForeground = 2;
constexpr int kWaitsForRoom = 4;

int target_found_by_child(const TargetCase& c) {
  PseudoTerminal terminal;
  if (!terminal.ready()) return -1;
  const pid_t child = fork();
  if (child == 0) {
    if (c.controlling && setsid() < 0) _exit(100);
    const int slave = terminal.open_slave(O_RDWR, c.controlling);
    if (slave < 0) _exit(101);
    if (c.controlling && !c.foreground) {
      // A process group of its own, which the terminal does not have in its foreground; a
      // session's leader cannot leave its group, so a child of it does.
      const pid_t job = fork();
      if (job != 0) {
        int status = 0;
        waitpid(job, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 105);
      }
      if (setpgid(0, 0) < 0) _exit(102);
    }
    if (c.file_instead) {
      const int file = open("/dev/null", O_WRONLY);
      if (file < 0 || dup2(file, STDERR_FILENO) < 0) _exit(103);
    } else if (dup2(slave, STDERR_FILENO) < 0) {
      _exit(103);
    }
    if (c.output_there && dup2(slave, STDOUT_FILENO) < 0) _exit(104);
    if (c.term != nullptr) setenv("TERM", c.term, 1);
    const ProgressTarget target = progress_target_on_standard_error();
    int found = 0;
    if (target.stream != nullptr) found |= kTarget;
    if (target.look && target.look().in_foreground) found |= kInForeground;
    if (target.wait_for_room) found |= kWaitsForRoom;
    _exit(found);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TerminalTarget, OnlyTheControllingTerminalInTheForegroundShowsTheLine) {
  const TargetCase cases[] = {
      {"the controlling terminal, in the foreground", true, true, false, "xterm", false,
       kTarget | kInForeground},
      {"and standard output there too", true, true, true, "xterm", false,
       kTarget | kInForeground | kWaitsForRoom},
      {"a background job there", true, false, false, "xterm", false, kTarget},
      {"no TERM at all", true, true, false, nullptr, false, kTarget | kInForeground},
      {"a dumb terminal", true, true, false, "dumb", false, 0},
      {"standard error a file", true, true, true, "xterm", true, 0},
      // A program of another session (setsid) has the terminal on standard error, but not as
      // its controlling terminal: it would draw over the shell's prompt.
      {"a terminal that is not the controlling one", false, false, false, "xterm", false, 0},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(target_found_by_child(c), c.expected);
  }
}

}  // namespace
