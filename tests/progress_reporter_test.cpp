// The progress line's own thread, with the timing shortened. Runs under ThreadSanitizer too.
#include "progress_reporter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// A terminal stand-in whose text the test may read while the watcher writes.
class SharedText : public std::streambuf {
 public:
  std::string text() {
    const std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  int_type overflow(int_type c) override {
    const std::lock_guard lock(mutex_);
    if (c != traits_type::eof()) text_ += traits_type::to_char_type(c);
    return c;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

constexpr ProgressTiming kAtOnce{std::chrono::milliseconds(0), std::chrono::milliseconds(1)};

// Waits until done() holds. Bounded only to keep a broken build from hanging; what it waits
// for comes within milliseconds.
void wait_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A terminal's state as the test sets it, and how often the watcher has looked at it.
class TerminalState {
 public:
  std::function<TerminalView()> look() {
    return [this] {
      ++looks_;
      return TerminalView{in_foreground_.load(), width_.load()};
    };
  }
  void set(bool in_foreground, int width) {
    in_foreground_ = in_foreground;
    width_ = width;
  }
  // Waits until the watcher has looked at the terminal so many times more.
  void wait_for_looks(int more) {
    const int target = looks_ + more;
    wait_until([this, target] { return looks_ >= target; });
  }

 private:
  std::atomic<bool> in_foreground_{true};
  std::atomic<int> width_{80};
  std::atomic<int> looks_{0};
};

TEST(ProgressReporter, ShowsTheCountWhileItLivesAndErasesItsLineAtItsEnd) {
  SharedText terminal;
  std::ostream out(&terminal);
  std::atomic<std::int64_t> moves{123456789};
  {
    const ProgressReporter reporter({&out, 80}, 30, moves, kAtOnce);
    // Bounded only to keep a broken build from hanging; the line shows within milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (terminal.text().find("1.2e8 moves") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      moves.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const std::string text = terminal.text();
  EXPECT_EQ(text.rfind("\rsearching N = 30: 1.2e8 moves, 0:00, ", 0), 0U) << text;
  // The last thing written blanks the line and leaves the cursor where it began.
  const std::size_t erased = text.rfind('\r', text.size() - 2);
  ASSERT_NE(erased, std::string::npos);
  EXPECT_EQ(text.back(), '\r');
  EXPECT_EQ(text.substr(erased + 1, text.size() - erased - 2).find_first_not_of(' '),
            std::string::npos);
}

TEST(ProgressReporter, WithoutATargetOrAThreadItDoesNothing) {
  SharedText terminal;
  std::ostream out(&terminal);
  const std::atomic<std::int64_t> moves{5};
  int asked = 0;
  const ThreadStarter refuse = [&asked](std::function<void()>) -> std::optional<std::thread> {
    ++asked;
    return std::nullopt;
  };
  { const ProgressReporter reporter({&out, 80}, 30, moves, kAtOnce, refuse); }
  { const ProgressReporter reporter({nullptr, 80}, 30, moves, kAtOnce); }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(terminal.text(), "");
}

// A background job draws nothing, and a line drawn before the program went there is the
// shell's screen now: it is neither covered nor erased.
TEST(ProgressReporter, InTheBackgroundItWritesNothing) {
  SharedText terminal;
  std::ostream out(&terminal);
  const std::atomic<std::int64_t> moves{123456789};
  TerminalState state;
  state.set(false, 80);
  {
    const ProgressReporter reporter({&out, 80, state.look()}, 30, moves, kAtOnce);
    state.wait_for_looks(5);
  }
  EXPECT_EQ(terminal.text(), "");

  std::string before_background;
  state.set(true, 80);
  {
    const ProgressReporter reporter({&out, 80, state.look()}, 30, moves, kAtOnce);
    wait_until([&terminal] { return terminal.text().find("moves/s") != std::string::npos; });
    state.set(false, 80);
    state.wait_for_looks(2);
    before_background = terminal.text();
    state.wait_for_looks(5);
  }
  EXPECT_NE(before_background, "");
  EXPECT_EQ(terminal.text(), before_background);
}

// The terminal narrowed during the search: the next line, and the erasing, fit it as it is now.
TEST(ProgressReporter, EachLineFitsTheTerminalAsItIsWhenDrawn) {
  SharedText terminal;
  std::ostream out(&terminal);
  const std::atomic<std::int64_t> moves{123456789};
  TerminalState state;
  const std::string narrow_line = "\rsearching N = 30:";  // 17 characters for 20 columns
  {
    const ProgressReporter reporter({&out, 80, state.look()}, 30, moves, kAtOnce);
    wait_until([&terminal] { return terminal.text().find("moves/s") != std::string::npos; });
    state.set(true, 20);
    wait_until([&] { return terminal.text().ends_with(narrow_line); });
  }
  EXPECT_TRUE(terminal.text().ends_with(narrow_line + "\r" + std::string(17, ' ') + "\r"))
      << terminal.text();
}

#if !defined(_WIN32)

// Shows a line on standard error, as the program does on a terminal, then sends the signal to
// the whole process. Returns only if the signal did not end it.
void signal_during_line(int signal, bool in_foreground) {
  const std::atomic<std::int64_t> moves{123456789};
  TerminalState state;
  state.set(in_foreground, 80);
  const ProgressReporter reporter({&std::cerr, 80, state.look(), true}, 30, moves, kAtOnce);
  state.wait_for_looks(3);  // the line, when one is drawn, is shown by now
  kill(getpid(), signal);
  state.wait_for_looks(1000);
}

// The signals that end the program end it by the same signal, with a line or without. Standard
// error is no terminal here, so the erasing, which goes to the terminal alone, writes nothing:
// what it writes on one is shown below, on a pseudo-terminal.
TEST(ProgressReporterDeathTest, EndingSignalsEndTheProgramAsEver) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    EXPECT_EXIT(signal_during_line(signal, true), testing::KilledBySignal(signal),
                "^\rsearching N = 30: 1.2e8 moves, [^\x1b]*$");
    EXPECT_EXIT(signal_during_line(signal, false), testing::KilledBySignal(signal), "^$");
  }
}

// A signal blocked when the line's thread starts stays blocked while the line shows and after
// it: sent then, it is still pending at the end, and the program lives on.
void blocked_signal_during_line(int signal) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  const std::atomic<std::int64_t> moves{123456789};
  TerminalState state;
  {
    const ProgressReporter reporter({&std::cerr, 80, state.look(), true}, 30, moves, kAtOnce);
    state.wait_for_looks(3);
    kill(getpid(), signal);
    state.wait_for_looks(20);
  }
  sigset_t pending;
  sigpending(&pending);
  std::exit(sigismember(&pending, signal) == 1 ? 0 : 1);
}

TEST(ProgressReporterDeathTest, BlockedSignalsStayBlocked) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    EXPECT_EXIT(blocked_signal_during_line(signal), testing::ExitedWithCode(0), "");
  }
}

// A child whose standard error is a pseudo-terminal shows a line there; the signal comes from
// the test, after it has seen the line, and with the terminal's output paused (Ctrl-S) when
// asked. Returns what the terminal received, once the child has ended, and how it ended.
struct TerminalRun {
  std::string received;
  int wait_status = 0;
  bool ended = false;
};

TerminalRun signal_to_line_on_terminal(int signal, bool paused) {
  TerminalRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  const std::string slave_name = ptsname(master);
  const pid_t child = fork();
  if (child == 0) {
    const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0 || dup2(slave, STDERR_FILENO) < 0) _exit(127);
    const std::atomic<std::int64_t> moves{123456789};
    TerminalState state;
    const ProgressReporter reporter({&std::cerr, 80, state.look(), true}, 30, moves, kAtOnce);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    _exit(0);
  }
  const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);  // to pause its output
  // Bounded only to keep a broken build from hanging: the line shows within milliseconds, and
  // the signal ends the child as soon as it comes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool sent = false;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{master, POLLIN, 0};
    if (poll(&readable, 1, 10) == 1) {
      char buffer[4096];
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) run.received.append(buffer, static_cast<std::size_t>(got));
    }
    if (!sent && run.received.find("moves/s") != std::string::npos) {
      if (paused) tcflow(slave, TCOOFF);
      kill(child, signal);
      sent = true;
    }
    if (sent && waitpid(child, &run.wait_status, WNOHANG) == child) {
      run.ended = true;
      break;
    }
  }
  if (!run.ended) {
    kill(child, SIGKILL);
    waitpid(child, &run.wait_status, 0);
  }
  if (paused) tcflow(slave, TCOON);
  // What the child wrote before it ended is still in the terminal.
  for (pollfd readable{master, POLLIN, 0}; poll(&readable, 1, 100) == 1;) {
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    run.received.append(buffer, static_cast<std::size_t>(got));
  }
  close(slave);
  close(master);
  return run;
}

// On a terminal the signals go back to the start of the line's row and erase to the end of the
// screen, which also takes the echo of a ^C after the line, and then end the program by the
// same signal. On a paused terminal the erasing is skipped, and the program ends all the same.
TEST(ProgressReporterOnTerminal, EndingSignalsEraseTheLineAndNeverWaitForTheTerminal) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool paused : {false, true}) {
      SCOPED_TRACE("signal " + std::to_string(signal) + (paused ? ", paused" : ""));
      const TerminalRun run = signal_to_line_on_terminal(signal, paused);
      ASSERT_TRUE(run.ended);
      EXPECT_TRUE(WIFSIGNALED(run.wait_status) && WTERMSIG(run.wait_status) == signal);
      EXPECT_EQ(run.received.rfind("\rsearching N = 30: 1.2e8 moves, ", 0), 0U) << run.received;
      if (!paused) {
        EXPECT_TRUE(run.received.ends_with("\r\x1b[J")) << run.received;
      }
    }
  }
}

#endif

}  // namespace
