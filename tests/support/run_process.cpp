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

ProcessResult run_process(const std::string& executable, const std::vector<std::string>& args,
                          const std::string& input, const char* stdout_path,
                          unsigned timeout_seconds) {
  TempFile in_file, out_file, err_file;
  std::ofstream(in_file.path(), std::ios::binary) << input;

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    redirect(in_file.path().c_str(), O_RDONLY, STDIN_FILENO);
    redirect(stdout_path != nullptr ? stdout_path : out_file.path().c_str(), O_WRONLY | O_TRUNC,
             STDOUT_FILENO);
    redirect(err_file.path().c_str(), O_WRONLY | O_TRUNC, STDERR_FILENO);
    alarm(timeout_seconds);  // survives exec: a hung program is ended by SIGALRM
    execv(executable.c_str(), argv.data());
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
