#pragma once

#include <optional>
#include <string>
#include <variant>

// The checkpoint's place on disk. Opening it locks the folder it is in, so that a second job
// started on the same checkpoint refuses instead of writing over the first one's; the lock goes
// with the process, however it ends, and leaves nothing behind. Each write replaces the file
// whole: the text goes to a new file beside it (".NAME.writing"), which is synced and then
// renamed over the old one, and the folder is synced, so the file on disk is always the last
// complete checkpoint. A job killed while it writes leaves that file behind; the next job on
// the folder, holding the lock, removes it.
class CheckpointFile {
 public:
  struct Problem {
    std::string what;  // a whole line for the user, without its line end
  };

  // The folder must exist and take a new file; a problem otherwise.
  static std::variant<CheckpointFile, Problem> open(const std::string& path);

  CheckpointFile(CheckpointFile&& other) noexcept;
  CheckpointFile& operator=(CheckpointFile&&) = delete;
  ~CheckpointFile();

  // The file's text, or nothing when there is no file yet.
  std::variant<std::optional<std::string>, Problem> read() const;

  // Replaces the file with text; a problem when it could not, and then the old file stands.
  std::optional<Problem> write(const std::string& text) const;

  // Lets a stop signal's handler write the file from now on (stop_checkpoint.h).
  void arm_for_stop() const;

  const std::string& path() const { return path_; }

 private:
  CheckpointFile(std::string path, std::string folder, std::string name, int folder_descriptor);

  // The file beside the checkpoint that a write goes to first, by whom: "writing" or "stopping".
  std::string beside(const char* writer) const;

  std::string path_;
  std::string folder_;
  std::string name_;
  int folder_descriptor_ = -1;
};
