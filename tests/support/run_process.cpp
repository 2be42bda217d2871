#include "support/run_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

ProcessResult run_process(const std::vector<std::string>& command, const std::string& input,
                          const RunOptions& options) {
  TempFile in_file, out_file, err_file;
  std::ofstream(in_file.path(), std::ios::binary) << input;

  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = options.environment;

  const pid_t pid = fork();
  if (pid == 0) {
    redirect(in_file.path().c_str(), O_RDONLY, STDIN_FILENO);
    redirect(options.stdout_path != nullptr ? options.stdout_path : out_file.path().c_str(),
             O_WRONLY | O_TRUNC, STDOUT_FILENO);
    redirect(err_file.path().c_str(), O_WRONLY | O_TRUNC, STDERR_FILENO);
    for (std::string& setting : environment) putenv(setting.data());
    alarm(options.timeout_seconds);  // survives exec: a hung program is ended by SIGALRM
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);

  ProcessResult result;
  result.out = out_file.read();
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
