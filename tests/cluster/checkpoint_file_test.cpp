// The checkpoint on disk: replaced whole, one job per checkpoint, problems said at once, nothing
// left beside the file, and nothing written through a link that someone else planted.
#include "checkpoint_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "checkpoint_writer.h"
#include "stop_checkpoint.h"

namespace {

namespace fs = std::filesystem;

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
    EXPECT_TRUE(opened.has_value()) << path;
    CheckpointFile file = std::move(*opened);
    const std::optional<Problem> problem = file.claim();
    EXPECT_FALSE(problem) << problem->line();
    return file;
  }

  fs::path folder_;
};

TEST_F(CheckpointFileTest, WritesReplaceTheFileWholeAndLeaveNothingBeside) {
  {
    const CheckpointFile file = claimed(path("q.txt"));
    EXPECT_FALSE(*file.read());  // no file yet
    std::uint32_t generation = 0;
    for (const std::string text : {"first\n", "second, longer\n", "3\n"}) {
      EXPECT_FALSE(file.write(text, ++generation));
      EXPECT_EQ((*file.read()).value_or("none"), text);
      EXPECT_EQ(entries(), (std::vector<std::string>{".q.txt.lock", "q.txt"}));
    }
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"q.txt"});
}

TEST_F(CheckpointFileTest, OneJobAtATimePerCheckpointAndOthersBesideIt) {
  {
    const CheckpointFile first = claimed(path("q.txt"));
    auto second = *CheckpointFile::open(path("q.txt"));
    const std::optional<Problem> refused = second.claim();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->line(), "queens-cluster: another job is running with checkpoint " +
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
    EXPECT_EQ((*file.read()).value_or("none"), "second\n");
  }
  EXPECT_TRUE(fs::is_symlink(folder_ / "link"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "link-to-link"));
  EXPECT_EQ(contents(path("scratch/q.txt")), "second\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "scratch"), {}), 1);

  fs::create_symlink("loop-b", folder_ / "loop-a");
  fs::create_symlink("loop-a", folder_ / "loop-b");
  auto loop = CheckpointFile::open(path("loop-a"));
  ASSERT_TRUE(!loop);
  EXPECT_EQ(loop.problem().line(),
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
    const std::optional<Problem> problem = file.write("again\n", 1);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->line(),
              "queens-cluster: could not write checkpoint " + path("q.txt") + ": File exists");
    offer_stop_checkpoint("stopped\n");
    write_stop_checkpoint();
    EXPECT_EQ(stop_checkpoint_result(), StopCheckpoint::kWritten);
  }
  EXPECT_EQ(contents(path("victim")), "precious\n");
  EXPECT_EQ(contents(path("q.txt")), "stopped\n");

  fs::create_symlink(path("victim"), folder_ / ".q.txt.lock");
  auto opened = *CheckpointFile::open(path("q.txt"));
  const std::optional<Problem> refused = opened.claim();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->line(), "queens-cluster: can't lock checkpoint " + path("q.txt") +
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

TEST_F(CheckpointFileTest, AnEarlyWriteTakesTheLatestTextAndNeitherWriterGoesBack) {
  const CheckpointFile file = claimed(path("q.txt"));
  file.arm_for_stop();
  const std::uint32_t first = offer_stop_checkpoint("first\n");
  EXPECT_FALSE(file.write("first\n", first));
  const std::uint32_t second = offer_stop_checkpoint("second\n");
  write_early_checkpoint();  // as on SIGCONT: the job goes on
  EXPECT_EQ(contents(path("q.txt")), "second\n");
  EXPECT_EQ(stop_checkpoint_result(), StopCheckpoint::kNotWritten);
  // The writer's older text, late, stays out; a newer one goes in, and the early write, with
  // nothing newer to write, leaves it.
  EXPECT_FALSE(file.write("first\n", first));
  EXPECT_EQ(contents(path("q.txt")), "second\n");
  const std::uint32_t third = offer_stop_checkpoint("third\n");
  EXPECT_GT(third, second);
  EXPECT_FALSE(file.write("third\n", third));
  write_early_checkpoint();
  EXPECT_EQ(contents(path("q.txt")), "third\n");
  // The stop writes last, and after it nothing does.
  offer_stop_checkpoint("fourth\n");
  write_stop_checkpoint();
  EXPECT_EQ(stop_checkpoint_result(), StopCheckpoint::kWritten);
  offer_stop_checkpoint("fifth\n");
  write_early_checkpoint();
  write_stop_checkpoint();
  EXPECT_EQ(contents(path("q.txt")), "fourth\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"q.txt"});
}

// The handler reads the text offered last while the thread that owns the search offers newer
// ones as fast as it can: every file the handler leaves is a whole text.
TEST_F(CheckpointFileTest, AHandlerAlwaysWritesAWholeText) {
  const CheckpointFile file = claimed(path("q.txt"));
  file.arm_for_stop();
  const auto text_of = [](int i) {
    return std::to_string(i) + std::string(4000, 'a' + i % 26) + "\n";
  };
  offer_stop_checkpoint(text_of(0));
  std::atomic<bool> done{false};
  std::thread offering([&] {
    for (int i = 1; !done.load(); ++i) offer_stop_checkpoint(text_of(i));
  });
  for (int round = 0; round < 200; ++round) {
    write_early_checkpoint();
    const std::string written = contents(path("q.txt"));
    const int i = std::stoi(written);
    ASSERT_EQ(written, text_of(i)) << "round " << round;
  }
  done.store(true);
  offering.join();
}

TEST_F(CheckpointFileTest, AStopThatCouldNotWriteLeavesTheWriterFreeToTry) {
  const CheckpointFile file = claimed(path("q.txt"));
  EXPECT_FALSE(file.write("older\n", 1));
  file.arm_for_stop();
  const std::uint32_t ready = offer_stop_checkpoint("ready\n");
  // The handler's own name taken: its write fails, as on a full disk.
  fs::create_directory(folder_ / ".q.txt.stopping");
  std::ofstream(folder_ / ".q.txt.stopping" / "x") << "x";
  write_stop_checkpoint();
  EXPECT_EQ(stop_checkpoint_result(), StopCheckpoint::kFailed);
  EXPECT_NE(stop_checkpoint_error(), 0);
  EXPECT_FALSE(stop_checkpoint_begun());
  EXPECT_FALSE(file.write("ready\n", ready));
  EXPECT_EQ(contents(path("q.txt")), "ready\n");
}

TEST_F(CheckpointFileTest, AWriteOvertakenByAStopLeavesNothingBeside) {
  const CheckpointFile file = claimed(path("q.txt"));
  file.arm_for_stop();
  offer_stop_checkpoint("stopped\n");
  write_stop_checkpoint();
  // The writer's file of a write under way when the stop came, and anything after it.
  std::ofstream(path(".q.txt.writing")) << "older, unfinished\n";
  file.remove_unfinished();
  EXPECT_FALSE(file.write("later\n", 99));
  EXPECT_EQ(entries(), std::vector<std::string>{"q.txt"});
  EXPECT_EQ(contents(path("q.txt")), "stopped\n");
}

TEST_F(CheckpointFileTest, AJobThatOnlyReadsRemovesWhatAKilledJobLeft) {
  std::ofstream(path("q.txt")) << "finished\n";
  for (const char* left : {".q.txt.writing", ".q.txt.stopping", ".q.txt.lock"}) {
    std::ofstream(path(left)) << "left\n";
  }
  {
    const auto reader = *CheckpointFile::open(path("q.txt"));
    reader.tidy();
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"q.txt"});
  // What a job still running has beside it is its own.
  const CheckpointFile running = claimed(path("q.txt"));
  std::ofstream(path(".q.txt.writing")) << "under way\n";
  (*CheckpointFile::open(path("q.txt"))).tidy();
  EXPECT_EQ(entries(), (std::vector<std::string>{".q.txt.lock", ".q.txt.writing", "q.txt"}));
}

TEST_F(CheckpointFileTest, AFolderMovedIsSaidOnceAndWrittenOnWhereItIsNow) {
  fs::create_directory(folder_ / "run");
  const CheckpointFile file = claimed(path("run/q.txt"));
  EXPECT_FALSE(file.write("first\n", 1));
  EXPECT_FALSE(file.moved_notice());
  fs::rename(folder_ / "run", folder_ / "moved");
  EXPECT_FALSE(file.write("second\n", 2));
  EXPECT_EQ(file.moved_notice().value_or("none"),
            "queens-cluster: checkpoint " + path("run/q.txt") +
                " no longer names the file this job writes: its folder was moved while the job "
                "ran; the job writes on in it, now " +
                path("moved/q.txt"));
  EXPECT_FALSE(file.moved_notice());
  EXPECT_EQ(contents(path("moved/q.txt")), "second\n");
  // A new folder of the old name is another folder.
  fs::create_directory(folder_ / "run");
  EXPECT_FALSE(file.write("third\n", 3));
  EXPECT_FALSE(file.moved_notice());
  EXPECT_EQ(contents(path("moved/q.txt")), "third\n");
  EXPECT_FALSE(fs::exists(folder_ / "run" / "q.txt"));
}

TEST_F(CheckpointFileTest, AFolderRemovedFailsTheWriteAndSaysSo) {
  fs::create_directory(folder_ / "run");
  const CheckpointFile file = claimed(path("run/q.txt"));
  EXPECT_FALSE(file.write("first\n", 1));
  fs::remove_all(folder_ / "run");
  const std::optional<Problem> problem = file.write("second\n", 2);
  ASSERT_TRUE(problem);
  EXPECT_TRUE(file.folder_removed());
  EXPECT_EQ(problem->line(), "queens-cluster: could not write checkpoint " + path("run/q.txt") +
                                 ": No such file or directory");
  EXPECT_FALSE(file.moved_notice());
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(CheckpointFileTest, TheWriterTriesAgainAfterAFailureAndSaysWhatItFound) {
  fs::create_directory(folder_ / "run");
  const CheckpointFile file = claimed(path("run/q.txt"));
  CheckpointWriter writer(file);
  const auto settled = [&writer] {
    while (!writer.idle()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  writer.offer("first\n", 1);
  settled();
  EXPECT_FALSE(writer.take_problem());
  EXPECT_EQ(writer.written(), 1u);
  // A name in the way fails the write, and the file keeps the text before.
  fs::create_symlink(path("elsewhere"), folder_ / "run" / ".q.txt.writing");
  writer.offer("second\n", 2);
  settled();
  const std::optional<Problem> problem = writer.take_problem();
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->error(), EEXIST);
  EXPECT_FALSE(file.folder_removed());
  EXPECT_EQ(contents(path("run/q.txt")), "first\n");
  // The same text, offered again, is written again once the way is clear.
  fs::remove(folder_ / "run" / ".q.txt.writing");
  writer.offer("second\n", 2);
  settled();
  EXPECT_FALSE(writer.take_problem());
  EXPECT_EQ(writer.written(), 2u);
  EXPECT_EQ(writer.last_written(), "second\n");
  // Written once, not again, unless asked to.
  writer.offer("second\n", 2);
  settled();
  EXPECT_EQ(writer.written(), 2u);
  writer.offer("second\n", 2, true);
  settled();
  EXPECT_EQ(writer.written(), 3u);
  EXPECT_TRUE(writer.take_notices().empty());
  fs::rename(folder_ / "run", folder_ / "moved");
  writer.offer("third\n", 3);
  settled();
  EXPECT_EQ(writer.take_notices().size(), 1u);
  EXPECT_EQ(contents(path("moved/q.txt")), "third\n");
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
    ASSERT_TRUE(!opened) << c.path;
    EXPECT_EQ(opened.problem().line(), c.problem);
  }
  // A folder where the file should be is found when it is read, before anything is written.
  auto opened = CheckpointFile::open(path("sub"));
  ASSERT_TRUE(opened.has_value());
  const auto read = opened->read();
  ASSERT_TRUE(!read);
  EXPECT_EQ(read.problem().line(),
            "queens-cluster: checkpoint " + path("sub") + " is a folder, not a file");
}

TEST_F(CheckpointFileTest, AFileFarLargerThanAnyCheckpointIsRefused) {
  std::ofstream(path("big")) << std::string(100000, 'x');
  auto opened = CheckpointFile::open(path("big"));
  ASSERT_TRUE(opened.has_value());
  const auto read = opened->read();
  ASSERT_TRUE(!read);
  EXPECT_EQ(read.problem().line(),
            "queens-cluster: checkpoint " + path("big") + " is too large to be a checkpoint");
}

}  // namespace
