// The checkpoint on disk: replaced whole, one job per folder, problems said at once, and nothing
// left beside the file.
#include "checkpoint_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs CheckpointFile against a real folder that SetUp makes new for each test and TearDown
// removes with all it holds, so no test sees another's files. The tests first open a name in that
// folder, which gives either a file to work with or a Problem with its message, and then read or
// write through the file. The folder is the only state the helpers share, and counting its entries
// shows what an operation left behind.
class CheckpointFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so it needs a writable string of its own, and folder_
    // takes the name only once the folder exists.
    std::string pattern = (fs::temp_directory_path() / "checkpoint-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  // Counts direct entries only, hidden ones included; the empty braces stand for the end iterator.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
  }

  fs::path folder_;
};

TEST_F(CheckpointFileTest, WritesReplaceTheFileWholeAndLeaveNothingBeside) {
  auto opened = CheckpointFile::open(path("q.txt"));
  ASSERT_TRUE(std::holds_alternative<CheckpointFile>(opened));
  const CheckpointFile& file = std::get<CheckpointFile>(opened);
  EXPECT_FALSE(std::get<0>(file.read()));  // no file yet
  // The file object is open here, so opening by itself must add nothing to the folder.
  EXPECT_EQ(entries(), 0u);
  // The last text is shorter than the one before it, so writing over the old bytes without
  // replacing them would leave a tail of "second, longer" to be read back.
  for (const std::string text : {"first\n", "second, longer\n", "3\n"}) {
    EXPECT_FALSE(file.write(text));
    EXPECT_EQ(std::get<0>(file.read()).value_or("none"), text);
    EXPECT_EQ(entries(), 1u);
  }
}

TEST_F(CheckpointFileTest, ASecondJobOnTheFolderIsRefusedUntilTheFirstEnds) {
  {
    auto first = CheckpointFile::open(path("q.txt"));
    ASSERT_TRUE(std::holds_alternative<CheckpointFile>(first));
    // A different file name in the same folder: the claim is on the folder, not on the file.
    auto second = CheckpointFile::open(path("other.txt"));
    ASSERT_TRUE(std::holds_alternative<CheckpointFile::Problem>(second));
    EXPECT_EQ(std::get<CheckpointFile::Problem>(second).what,
              "queens-cluster: another job is running with a checkpoint in " + folder_.string() +
                  "/; one job at a time may keep its checkpoints there");
  }
  // The first file object was destroyed at the end of the block, and that alone must free the
  // folder.
  EXPECT_TRUE(std::holds_alternative<CheckpointFile>(CheckpointFile::open(path("q.txt"))));
}

TEST_F(CheckpointFileTest, PlacesThatCannotHoldACheckpointAreSaidAtOnce) {
  fs::create_directory(folder_ / "sub");
  fs::create_directory(folder_ / "locked");
  // Without write permission the folder can be listed and entered, but no file can be made in it.
  fs::permissions(folder_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::string path;
    std::string problem;
  };
  const Case cases[] = {
      {path("missing/q.txt"), "queens-cluster: can't keep a checkpoint in " + path("missing/") +
                                  ": No such file or directory"},
      {path("sub/"), "queens-cluster: checkpoint " + path("sub/") + " is a folder, not a file"},
  };
  for (const Case& c : cases) {
    auto opened = CheckpointFile::open(c.path);
    ASSERT_TRUE(std::holds_alternative<CheckpointFile::Problem>(opened)) << c.path;
    EXPECT_EQ(std::get<CheckpointFile::Problem>(opened).what, c.problem);
  }
  // Root may write anywhere; for anyone else a folder without write permission is refused.
  if (geteuid() != 0) {
    EXPECT_TRUE(std::holds_alternative<CheckpointFile::Problem>(
        CheckpointFile::open(path("locked/q.txt"))));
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
  // The temporary stream is destroyed at the end of this statement, so all 100000 bytes are in the
  // file before it is opened.
  std::ofstream(path("big")) << std::string(100000, 'x');
  auto opened = CheckpointFile::open(path("big"));
  // Opening does not look at the size; the refusal comes from read.
  ASSERT_TRUE(std::holds_alternative<CheckpointFile>(opened));
  const auto read = std::get<CheckpointFile>(opened).read();
  ASSERT_TRUE(std::holds_alternative<CheckpointFile::Problem>(read));
  EXPECT_EQ(std::get<CheckpointFile::Problem>(read).what,
            "queens-cluster: checkpoint " + path("big") + " is too large to be a checkpoint");
}

}  // namespace
