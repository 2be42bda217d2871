// The checkpoint on disk: replaced whole, one job per checkpoint, problems said at once, nothing
// left beside the file, and nothing written through a link that someone else planted.
#include "checkpoint_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "stop_checkpoint.h"

namespace {

namespace fs = std::filesystem;

class CheckpointFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "checkpoint-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string contents(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // A checkpoint opened and claimed, as a job that counts has it.
  static CheckpointFile claimed(const std::string& path) {
    auto opened = CheckpointFile::open(path);
    EXPECT_TRUE(std::holds_alternative<CheckpointFile>(opened)) << path;
    CheckpointFile file = std::move(std::get<CheckpointFile>(opened));
    const std::optional<CheckpointFile::Problem> problem = file.claim();
    EXPECT_FALSE(problem) << problem->what;
    return file;
  }

  fs::path folder_;
};

TEST_F(CheckpointFileTest, WritesReplaceTheFileWholeAndLeaveNothingBeside) {
  {
    const CheckpointFile file = claimed(path("q.txt"));
    EXPECT_FALSE(std::get<0>(file.read()));  // no file yet
    std::uint32_t generation = 0;
    for (const std::string text : {"first\n", "second, longer\n", "3\n"}) {
      EXPECT_FALSE(file.write(text, ++generation));
      EXPECT_EQ(std::get<0>(file.read()).value_or("none"), text);
      EXPECT_EQ(entries(), (std::vector<std::string>{".q.txt.lock", "q.txt"}));
    }
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"q.txt"});
}

TEST_F(CheckpointFileTest, OneJobAtATimePerCheckpointAndOthersBesideIt) {
  {
    const CheckpointFile first = claimed(path("q.txt"));
    auto second = std::get<CheckpointFile>(CheckpointFile::open(path("q.txt")));
    const std::optional<CheckpointFile::Problem> refused = second.claim();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->what, "queens-cluster: another job is running with checkpoint " +
                                 path("q.txt") + "; one job at a time may use a checkpoint");
    // Another checkpoint in the same folder, another user's job perhaps, is no concern of it.
    const CheckpointFile other = claimed(path("other.txt"));
    EXPECT_FALSE(other.write("other\n", 1));
  }
  const CheckpointFile again = claimed(path("q.txt"));
}

TEST_F(CheckpointFileTest, ALinkIsFollowedOnceAndItsTargetReplaced) {
  fs::create_directory(folder_ / "scratch");
  fs::create_symlink("scratch/q.txt", folder_ / "link");  // the target does not exist yet
  fs::create_symlink(folder_ / "link", folder_ / "link-to-link");
  {
    const CheckpointFile file = claimed(path("link-to-link"));
    EXPECT_FALSE(file.write("first\n", 1));
    EXPECT_FALSE(file.write("second\n", 2));
    EXPECT_EQ(std::get<0>(file.read()).value_or("none"), "second\n");
  }
  EXPECT_TRUE(fs::is_symlink(folder_ / "link"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "link-to-link"));
  EXPECT_EQ(contents(path("scratch/q.txt")), "second\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "scratch"), {}), 1);

  fs::create_symlink("loop-b", folder_ / "loop-a");
  fs::create_symlink("loop-a", folder_ / "loop-b");
  auto loop = CheckpointFile::open(path("loop-a"));
  ASSERT_TRUE(std::holds_alternative<CheckpointFile::Problem>(loop));
  EXPECT_EQ(std::get<CheckpointFile::Problem>(loop).what,
            "queens-cluster: checkpoint " + path("loop-a") + ": Too many levels of symbolic links");
}

TEST_F(CheckpointFileTest, LinksPlantedBesideTheCheckpointNeverLeadAWriteElsewhere) {
  std::ofstream(path("victim")) << "precious\n";
  for (const char* planted : {".q.txt.writing", ".q.txt.stopping"}) {
    fs::create_symlink(path("victim"), folder_ / planted);
  }
  {
    // Left from an earlier job on the same checkpoint, they are removed as the job starts.
    const CheckpointFile file = claimed(path("q.txt"));
    EXPECT_FALSE(file.write("mine\n", 1));
    file.arm_for_stop();
    fs::create_symlink(path("victim"), folder_ / ".q.txt.writing");
    fs::create_symlink(path("victim"), folder_ / ".q.txt.stopping");
    // Planted while the job runs: the write fails rather than follow it.
    const std::optional<CheckpointFile::Problem> problem = file.write("again\n", 1);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->what,
              "queens-cluster: could not write checkpoint " + path("q.txt") + ": File exists");
    offer_stop_checkpoint("stopped\n");
    write_stop_checkpoint();
    EXPECT_EQ(stop_checkpoint_result(), StopCheckpoint::kWritten);
  }
  EXPECT_EQ(contents(path("victim")), "precious\n");
  EXPECT_EQ(contents(path("q.txt")), "stopped\n");

  fs::create_symlink(path("victim"), folder_ / ".q.txt.lock");
  auto opened = std::get<CheckpointFile>(CheckpointFile::open(path("q.txt")));
  const std::optional<CheckpointFile::Problem> refused = opened.claim();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->what, "queens-cluster: can't lock checkpoint " + path("q.txt") +
                               ": Too many levels of symbolic links");
  EXPECT_EQ(contents(path("victim")), "precious\n");
}

TEST_F(CheckpointFileTest, ALateWriteNeverReplacesTheTextAStopSignalWrote) {
  const CheckpointFile file = claimed(path("q.txt"));
  EXPECT_FALSE(file.write("older\n", 1));
  file.arm_for_stop();
  const std::uint32_t newest = offer_stop_checkpoint("newest\n");
  {
    // A rename under way when the handler comes: the handler's text goes in after it.
    const CheckpointRename rename(newest);
    EXPECT_TRUE(rename.allowed());
  }
  write_stop_checkpoint();
  ASSERT_EQ(stop_checkpoint_result(), StopCheckpoint::kWritten);
  // Even a newer text: the stop's is the last.
  EXPECT_FALSE(file.write("late\n", newest + 1));
  EXPECT_EQ(contents(path("q.txt")), "newest\n");
  // The job writes no more: its lock's name goes with the handler's write, the next job may come.
  EXPECT_EQ(entries(), std::vector<std::string>{"q.txt"});
}

TEST_F(CheckpointFileTest, PlacesThatCannotHoldACheckpointAreSaidAtOnce) {
  fs::create_directory(folder_ / "sub");
  struct Case {
    std::string path;
    std::string problem;
  };
  const Case cases[] = {
      {path("missing/q.txt"), "queens-cluster: can't keep a checkpoint in " + path("missing/") +
                                  ": No such file or directory"},
      {path("sub/"), "queens-cluster: checkpoint " + path("sub/") + " is a folder, not a file"},
      {path("sub/.."), "queens-cluster: checkpoint " + path("sub/..") + " is a folder, not a file"},
  };
  for (const Case& c : cases) {
    auto opened = CheckpointFile::open(c.path);
    ASSERT_TRUE(std::holds_alternative<CheckpointFile::Problem>(opened)) << c.path;
    EXPECT_EQ(std::get<CheckpointFile::Problem>(opened).what, c.problem);
  }
  // A folder where the file should be is found when it is read, before anything is written.
  auto opened = CheckpointFile::open(path("sub"));
  ASSERT_TRUE(std::holds_alternative<CheckpointFile>(opened));
  const auto read = std::get<CheckpointFile>(opened).read();
  ASSERT_TRUE(std::holds_alternative<CheckpointFile::Problem>(read));
  EXPECT_EQ(std::get<CheckpointFile::Problem>(read).what,
            "queens-cluster: checkpoint " + path("sub") + " is a folder, not a file");
}

TEST_F(CheckpointFileTest, AFileFarLargerThanAnyCheckpointIsRefused) {
  std::ofstream(path("big")) << std::string(100000, 'x');
  auto opened = CheckpointFile::open(path("big"));
  ASSERT_TRUE(std::holds_alternative<CheckpointFile>(opened));
  const auto read = std::get<CheckpointFile>(opened).read();
  ASSERT_TRUE(std::holds_alternative<CheckpointFile::Problem>(read));
  EXPECT_EQ(std::get<CheckpointFile::Problem>(read).what,
            "queens-cluster: checkpoint " + path("big") + " is too large to be a checkpoint");
}

}  // namespace
