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
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>

#include "support/pseudo_terminal.h"
#endif

namespace {

// A terminal stand-in whose text the test may read while the watcher writes. Paused, it takes
// nothing, and says so at the next sync, as the line's device on a paused terminal does.
class SharedText : public std::streambuf {
 public:
  std::string text() {
    const std::lock_guard lock(mutex_);
    return text_;
  }
  void pause(bool paused) {
    const std::lock_guard lock(mutex_);
    paused_ = paused;
  }

 protected:
  int_type overflow(int_type c) override {
    const std::lock_guard lock(mutex_);
    if (paused_) {
      failed_ = true;
      return traits_type::eof();
    }
    if (c != traits_type::eof()) text_ += traits_type::to_char_type(c);
    return c;
  }
  int sync() override {
    const std::lock_guard lock(mutex_);
    const bool whole = !failed_;
    failed_ = false;
    return whole ? 0 : -1;
  }

 private:
  std::mutex mutex_;
  std::string text_;
  bool paused_ = false;
  bool failed_ = false;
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
  const std::string narrow_line = "\rsearching N = 30: 1\r";  // 19 characters for 20 columns
  {
    const ProgressReporter reporter({&out, 80, state.look()}, 30, moves, kAtOnce);
    wait_until([&terminal] { return terminal.text().find("moves/s") != std::string::npos; });
    state.set(true, 20);
    wait_until([&] { return terminal.text().ends_with(narrow_line); });
  }
  EXPECT_TRUE(terminal.text().ends_with(narrow_line + "\r" + std::string(19, ' ') + "\r"))
      << terminal.text();
}

// The erasing before the report waits for a terminal that does not take it (paused) only when
// the report goes to that terminal too, and could not be written before it anyway; otherwise the
// reporter ends at once, and the line stays.
TEST(ProgressReporter, TheLastErasingWaitsForTheTerminalOnlyWhenTheReportGoesThere) {
  for (const bool report_there : {false, true}) {
    SCOPED_TRACE(report_there ? "the report goes there" : "the report goes elsewhere");
    SharedText terminal;
    std::ostream out(&terminal);
    const std::atomic<std::int64_t> moves{123456789};
    std::atomic<int> waits{0};
    ProgressTarget target{&out, 80};
    if (report_there) {
      target.wait_for_room = [&] {
        ++waits;
        terminal.pause(false);  // the user goes on (Ctrl-Q)
        return true;
      };
    }
    std::string while_paused;
    {
      const ProgressReporter reporter(target, 30, moves, kAtOnce);
      wait_until([&terminal] { return terminal.text().find("moves/s") != std::string::npos; });
      terminal.pause(true);
      while_paused = terminal.text();
    }
    const std::string text = terminal.text();
    if (report_there) {
      EXPECT_EQ(waits, 1);
      const std::string erased = text.substr(while_paused.size());
      EXPECT_TRUE(erased.size() > 2 && erased.front() == '\r' && erased.back() == '\r' &&
                  erased.find_first_not_of(' ', 1) == erased.size() - 1)
          << erased;
    } else {
      EXPECT_EQ(waits, 0);
      EXPECT_EQ(text, while_paused);
    }
  }
}

#if !defined(_WIN32)

constexpr std::array<int, 5> kLineSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

// The signals that end the program. Under an emulator (qemu-user runs the ARM build's tests) one
// that dumps core, SIGQUIT, makes the emulator itself say so on standard error, and wait for a
// paused terminal to take its words: it is tried natively only.
#if defined(QUEENS_TESTS_UNDER_EMULATOR)
constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};
#else
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
#endif

// Shows a line on standard error, as the program does on a terminal, then sends the signal to
// the whole process. Returns only if the signal did not end it.
void signal_during_line(int signal, bool in_foreground) {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's default action would write one
  const std::atomic<std::int64_t> moves{123456789};
  TerminalState state;
  state.set(in_foreground, 80);
  const ProgressReporter reporter({&std::cerr, 80, state.look(), true}, 30, moves, kAtOnce);
  state.wait_for_looks(3);  // the line, when one is drawn, is shown by now
  kill(getpid(), signal);
  state.wait_for_looks(1000);
}

// The signals that end the program end it by the same signal, with a line or without. Standard
// error is no terminal here, and the erasing goes to the terminal alone, so it writes nothing:
// what it writes on one is shown below, on a pseudo-terminal.
TEST(ProgressReporterDeathTest, EndingSignalsEndTheProgramAsEver) {
  for (const int signal : kEndingSignals) {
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
  for (const int signal : kLineSignals) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    EXPECT_EXIT(blocked_signal_during_line(signal), testing::ExitedWithCode(0), "");
  }
}

// A job on a pseudo-terminal that is its controlling terminal, in the terminal's foreground, as
// an interactive shell starts one (a session's leader, in a process group of its own, so that a
// stop can stop it): it shows a line there, on the target the program finds, and the test acts
// on it from outside.
class JobOnTerminal {
 public:
  JobOnTerminal() {
    if (!terminal_.ready()) return;
    int ends[2];
    if (pipe(ends) != 0) return;
    leader_ = fork();
    if (leader_ == 0) {
      close(ends[0]);
      lead(ends[1]);
    }
    close(ends[1]);
    if (read(ends[0], &job_, sizeof job_) != sizeof job_) job_ = -1;
    close(ends[0]);
    control_ = terminal_.open_slave(O_RDWR);
  }
  ~JobOnTerminal() {
    if (job_ > 0 && !ended_) kill(job_, SIGKILL);
    if (leader_ > 0 && !ended_) waitpid(leader_, &status_, 0);
    if (control_ >= 0) close(control_);
  }
  JobOnTerminal(const JobOnTerminal&) = delete;
  JobOnTerminal& operator=(const JobOnTerminal&) = delete;

  bool started() const { return job_ > 0 && control_ >= 0; }
  pid_t job() const { return job_; }
  void pause(bool paused) { tcflow(control_, paused ? TCOOFF : TCOON); }

  // Everything the job has written to the terminal so far.
  const std::string& received() {
    received_ += terminal_.read_written(10);
    return received_;
  }

  // The same, once what is still on its way has come.
  const std::string& received_in_the_end() {
    received_ += terminal_.read_written(100);
    return received_;
  }

  // Waits until done() holds, reading the terminal meanwhile; false after `seconds`.
  bool wait_for(const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      received();
    }
    return true;
  }

  bool stopped() const {
    std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t after_name = text.rfind(')');
    return after_name != std::string::npos && text.substr(after_name + 2, 1) == "T";
  }

  // How the job ended, 128 and the signal's number when a signal ended it, once it has.
  std::optional<int> ended() {
    if (!ended_ && waitpid(leader_, &status_, WNOHANG) == leader_) ended_ = true;
    if (!ended_) return std::nullopt;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  [[noreturn]] void lead(int tell) {
    if (setsid() < 0) _exit(120);
    const int slave = terminal_.open_slave(O_RDWR, true);
    if (slave < 0) _exit(121);
    const pid_t job = fork();
    if (job == 0) run_job(slave);
    if (write(tell, &job, sizeof job) != sizeof job) _exit(122);
    int status = 0;
    waitpid(job, &status, 0);
    _exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
  }

  [[noreturn]] static void run_job(int slave) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);  // a background group may not take the terminal otherwise
    tcsetpgrp(slave, getpid());
    signal(SIGTTOU, SIG_DFL);
    if (dup2(slave, STDERR_FILENO) < 0) _exit(123);
    setenv("TERM", "xterm", 1);
    const ProgressTarget target = progress_target_on_standard_error();
    if (target.stream == nullptr) _exit(124);
    const std::atomic<std::int64_t> moves{123456789};
    const ProgressReporter reporter(target, 30, moves, kAtOnce);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    _exit(0);
  }

  PseudoTerminal terminal_;
  pid_t leader_ = -1;
  pid_t job_ = -1;
  int control_ = -1;
  std::string received_;
  int status_ = 0;
  bool ended_ = false;
};

constexpr char kLineStart[] = "\rsearching N = 30: 1.2e8 moves, ";
constexpr char kErase[] = "\r\x1b[J";  // each draw ends "\x1b[J\r" instead

// On a terminal the signals go back to the start of the line's row and erase to the end of the
// screen, which also takes the echo of a ^C and the rows a narrowed terminal has wrapped the line
// onto, and then end the program by the same signal. On a paused terminal the erasing is lost,
// and the program ends all the same.
TEST(ProgressReporterOnTerminal, EndingSignalsEraseTheLineAndNeverWaitForTheTerminal) {
  for (const int signal : kEndingSignals) {
    for (const bool paused : {false, true}) {
      SCOPED_TRACE("signal " + std::to_string(signal) + (paused ? ", paused" : ""));
      JobOnTerminal run;
      ASSERT_TRUE(run.started());
      // Bounded only to keep a broken build from hanging: the line shows within milliseconds,
      // and the signal ends the job as soon as it comes.
      ASSERT_TRUE(
          run.wait_for([&] { return run.received().find("moves/s") != std::string::npos; }, 20));
      if (paused) run.pause(true);
      kill(run.job(), signal);
      ASSERT_TRUE(run.wait_for([&] { return run.ended().has_value(); }, 20));
      EXPECT_EQ(*run.ended(), 128 + signal);
      if (paused) run.pause(false);
      const std::string& received = run.received_in_the_end();
      EXPECT_EQ(received.rfind(kLineStart, 0), 0U) << received;
      if (!paused) {
        EXPECT_TRUE(received.ends_with(kErase)) << received;
      }
    }
  }
}

// A stop (Ctrl-Z) erases the line, then stops the program; once it is continued (fg) the line is
// drawn anew. On a paused terminal the stop comes all the same.
TEST(ProgressReporterOnTerminal, AStopErasesTheLineAndTheLineComesBackOnceContinued) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "going");
    JobOnTerminal run;
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(
        run.wait_for([&] { return run.received().find("moves/s") != std::string::npos; }, 20));
    if (paused) run.pause(true);
    kill(run.job(), SIGTSTP);
    ASSERT_TRUE(run.wait_for([&] { return run.stopped(); }, 20));
    if (paused) {
      run.pause(false);
    } else {
      EXPECT_TRUE(run.received_in_the_end().ends_with(kErase)) << run.received();
    }
    const std::size_t before = run.received().size();
    kill(run.job(), SIGCONT);
    EXPECT_TRUE(run.wait_for(
        [&] { return run.received().find(kLineStart, before) != std::string::npos; }, 20));
    kill(run.job(), SIGTERM);
    ASSERT_TRUE(run.wait_for([&] { return run.ended().has_value(); }, 20));
    EXPECT_EQ(*run.ended(), 128 + SIGTERM);
  }
}

#endif

}  // namespace
