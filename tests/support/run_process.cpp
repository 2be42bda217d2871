#include "support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A file in the temporary folder that is removed when it goes out of scope.
class TempFile {
 public:
  TempFile() {
    char name[] = "/tmp/queens-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }
  std::string read() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};

void redirect(const char* path, int flags, int target) {
  const int fd = open(path, flags, 0600);
  if (fd < 0 || dup2(fd, target) < 0) _exit(127);
  close(fd);
}

// Writes the input into the pipe as the feed says while the process runs, and closes it when
// the input is all written or the process stops reading. Returns the process's wait status.
int feed_until_exit(pid_t pid, int pipe_end, const std::string& input, Feed feed) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::size_t at = 0;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      if (pipe_end >= 0) close(pipe_end);
      return status;
    }
    if (feed == Feed::late_nonblocking_pipe && Clock::now() - start < std::chrono::seconds(1)) {
      poll(nullptr, 0, 50);
      continue;
    }
    pollfd writable{pipe_end, POLLOUT, 0};  // once the end is closed (-1), only a pause
    if (poll(&writable, 1, 50) <= 0) continue;
    const ssize_t written = write(pipe_end, input.data() + at, input.size() - at);
    if (written < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      close(pipe_end);  // the program no longer reads
      pipe_end = -1;
      continue;
    }
    at += static_cast<std::size_t>(written);
    if (at < input.size()) continue;
    if (feed == Feed::endless_pipe) {
      at = 0;
    } else {
      close(pipe_end);
      pipe_end = -1;
    }
  }
}

// Reads the pipe to its end, starting only after a second, and closes it.
std::string read_after_a_second(int pipe_end) {
  poll(nullptr, 0, 1000);
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(pipe_end, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_end);
  return text;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& command, const std::string& input,
                          const RunOptions& options) {
  TempFile in_file, out_file, err_file;
  std::ofstream(in_file.path(), std::ios::binary) << input;

  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = options.environment;

  const bool piped = options.stdin_path == nullptr && options.feed != Feed::file;
  int pipe_ends[2] = {-1, -1};
  if (piped) {
    // A write to a pipe the program has closed fails here instead of ending the test.
    std::signal(SIGPIPE, SIG_IGN);
    if (pipe(pipe_ends) != 0) return {};
    fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
    if (options.feed == Feed::late_nonblocking_pipe) fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
  }

  int out_ends[2] = {-1, -1};
  if (options.late_nonblocking_stdout) {
    if (piped || pipe(out_ends) != 0) return {};
    fcntl(out_ends[1], F_SETFL, O_NONBLOCK);
    // As small as a pipe gets, so that the first report already fills it, however fast the
    // program runs.
    fcntl(out_ends[1], F_SETPIPE_SZ, 4096);
  }

  const pid_t pid = fork();
  if (pid == 0) {
    if (piped) {
      if (dup2(pipe_ends[0], STDIN_FILENO) < 0) _exit(127);
      close(pipe_ends[0]);
      close(pipe_ends[1]);
    } else {
      redirect(options.stdin_path != nullptr ? options.stdin_path : in_file.path().c_str(),
               O_RDONLY, STDIN_FILENO);
    }
    if (out_ends[1] >= 0) {
      if (dup2(out_ends[1], STDOUT_FILENO) < 0) _exit(127);
      close(out_ends[0]);
      close(out_ends[1]);
    } else {
      redirect(options.stdout_path != nullptr ? options.stdout_path : out_file.path().c_str(),
               O_WRONLY | O_TRUNC, STDOUT_FILENO);
    }
    redirect(err_file.path().c_str(), O_WRONLY | O_TRUNC, STDERR_FILENO);
    for (const int fd : options.closed) close(fd);
    for (std::string& setting : environment) putenv(setting.data());
    std::signal(SIGPIPE, SIG_DFL);   // as a shell would start it
    alarm(options.timeout_seconds);  // survives exec: a hung program is ended by SIGALRM
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  std::string late_output;
  if (piped) {
    close(pipe_ends[0]);
    status = feed_until_exit(pid, pipe_ends[1], input, options.feed);
  } else if (out_ends[0] >= 0) {
    close(out_ends[1]);
    late_output = read_after_a_second(out_ends[0]);
    waitpid(pid, &status, 0);
  } else {
    waitpid(pid, &status, 0);
  }

  ProcessResult result;
  result.out = out_ends[0] >= 0 ? late_output : out_file.read();
  result.err = err_file.read();
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

ProcessResult run_program(const std::vector<std::string>& args, const std::string& input,
                          const RunOptions& options) {
  std::vector<std::string> command;
  if (const char* launcher = std::getenv("QUEENS_LAUNCHER")) {
    std::istringstream words(launcher);
    for (std::string word; words >> word;) command.push_back(word);
  }
  const char* program = std::getenv("QUEENS_PROGRAM");
  command.push_back(program != nullptr && *program != '\0' ? program : QUEENS_EXECUTABLE);
  command.insert(command.end(), args.begin(), args.end());
  return run_process(command, input, options);
}

std::string as_written(const std::string& text) {
  const char* line_end = std::getenv("QUEENS_LINE_END");
  if (line_end == nullptr || std::string(line_end) != "crlf") return text;
  std::string written;
  for (const char c : text) {
    if (c == '\n') written += '\r';
    written += c;
  }
  return written;
}
