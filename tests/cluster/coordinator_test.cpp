// Rank 0 as the job's other ranks and the passing of time find it, both played here: parts handed
// to a rank only once it has said hello and never more than it may hold, called off after the
// first solution, a silent rank ending the whole job, a stop signal (and a second one) ending it
// with the checkpoint written, a resume that comes to the answer a fresh search gives, and a
// finished checkpoint of the answers table answered at once. No MPI, and the time is the test's.
#include "coordinator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "checkpoint.h"
#include "cluster_texts.h"
#include "exit_status.h"
#include "fake_job.h"
#include "messages.h"
#include "solution_report.h"
#include "stop_signals.h"

namespace {

namespace fs = std::filesystem;

// A rank that counts what it is handed, as a counting rank does, and says it lives at each look.
class HelpfulRank {
 public:
  HelpfulRank(FakeLink& link, std::int32_t n) : link_(link), n_(n) {}

  void look() {
    if (!said_hello_) {
      link_.inbox.push_back({1, Tag::kHello, place_words(this_rank_place())});
      said_hello_ = true;
    }
    for (; read_ < link_.sent.size(); ++read_) {
      const Sent& message = link_.sent[read_];
      if (message.to != 1) continue;
      if (message.tag == Tag::kThreads) worker_.emplace(n_, SearchOptions{1, fastest_kernel({})});
      if (message.tag == Tag::kPart && worker_) worker_->give(*part_from(message.words, n_));
      if (message.tag == Tag::kCallOff) worker_->call_off_after(message.words[0]);
    }
    if (worker_) {
      for (const PartCount& count : worker_->take_counts()) {
        link_.inbox.push_back({1, Tag::kCount, count_words(count, n_)});
        ++counted_;
      }
    }
    link_.inbox.push_back({1, Tag::kHeartbeat, {}});
  }

  std::size_t counted() const { return counted_; }

 private:
  FakeLink& link_;
  std::int32_t n_;
  bool said_hello_ = false;
  std::size_t read_ = 0;
  std::size_t counted_ = 0;
  std::optional<PartWorker> worker_;
};

// The report queens writes for the answer of the answers table.
std::string report_of(std::int32_t n, const std::vector<Column>& columns, WideCount moves) {
  std::ostringstream report;
  write_solution_report(report, n, columns, moves);
  return report.str();
}

// 1-based columns as the answers table writes them.
std::vector<Column> columns_of(const std::vector<int>& shown) {
  std::vector<Column> columns;
  for (const int column : shown) columns.push_back(static_cast<Column>(column - 1));
  return columns;
}

const std::string kEightReport = report_of(8, columns_of({1, 5, 8, 6, 3, 7, 2, 4}), 981);
// Its first parts lie twelve rows deep, and some twenty come before the one with the solution:
// the ranks count a share each.
const std::string kThirtyTwoReport =
    report_of(32, columns_of({1,  3,  5,  2,  4,  9,  11, 13, 15, 6,  18, 24, 26, 30, 25, 31,
                              28, 32, 27, 29, 16, 19, 10, 8,  17, 12, 21, 7,  14, 23, 20, 22}),
              2887216497);

class CoordinatorTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "coordinator-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    note_stop_signals();
    forget_stop_signal();
  }
  void TearDown() override {
    for (const int signal : {SIGTERM, SIGINT, SIGCONT}) std::signal(signal, SIG_DFL);
    forget_stop_signal();
    fs::remove_all(folder_);
  }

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
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  static ClusterOptions options(std::int32_t n) {
    ClusterOptions options;
    options.n = n;
    options.threads = 1;
    // No progress line: a slow machine (QEMU) runs far enough into the job's time to show one.
    options.progress_every = 1e9;
    return options;
  }

  // Runs rank 0 to its ending, with whatever the other ranks do between its looks, and keeps
  // what it wrote. A job that runs on past an hour of its time is ended by a link failure.
  Ending run(const ClusterOptions& options, FakeLink& link, std::function<void()> others = {}) {
    report_.str("");
    lines_.str("");
    FakeClock clock;
    clock.between_looks = [&] {
      if (others) others();
      if (clock.looks == 3600 * 200) link.fail("the test: the job ran past its time");
    };
    const KernelSetting setting{};
    Coordinator coordinator(options, setting, link, clock, report_, lines_);
    return coordinator.run();
  }

  std::string report() const { return report_.str(); }
  std::string lines() const { return lines_.str(); }

  fs::path folder_;
  std::ostringstream report_;
  std::ostringstream lines_;
};

TEST_F(CoordinatorTest, AloneItCountsEverythingAndWritesTheReport) {
  FakeLink link(1);
  EXPECT_EQ(run(options(8), link), Ending::status(kClusterDone));
  EXPECT_EQ(report(), kEightReport);
  EXPECT_EQ(lines(), "");
  EXPECT_EQ(link.stopped_with, std::vector<int>{kClusterDone});
}

TEST_F(CoordinatorTest, PartsGoToARankOnlyAfterItsHelloAndNoMoreThanItMayHold) {
  FakeLink link(2);
  HelpfulRank rank(link, 32);
  std::size_t most_held = 0;
  bool sent_before_hello = false;
  const Ending ending = run(options(32), link, [&] {
    if (!link.heard_from(1) && !link.sent_to(1, Tag::kPart).empty()) sent_before_hello = true;
    rank.look();
    most_held = std::max(most_held, link.sent_to(1, Tag::kPart).size() - rank.counted());
  });
  EXPECT_EQ(ending, Ending::status(kClusterDone));
  EXPECT_EQ(report(), kThirtyTwoReport);
  EXPECT_EQ(lines(), "");
  EXPECT_FALSE(sent_before_hello);
  EXPECT_EQ(most_held, kPartsPerRank);
  // Told its threads first, and then given parts; every part it counted was added up.
  ASSERT_FALSE(link.sent.empty());
  EXPECT_EQ(link.sent.front().tag, Tag::kThreads);
  EXPECT_EQ(link.sent.front().words, Words{1});
  EXPECT_GT(rank.counted(), 0u);
  EXPECT_EQ(link.stopped_with, std::vector<int>{kClusterDone});
}

TEST_F(CoordinatorTest, ARankThatKeepsItsPartsIsCalledOffOnceTheFirstSolutionIsCounted) {
  // Rank 1 lives but never counts: rank 0's own parts, handed out first, hold the solution of
  // N = 8, and the parts after it are called off.
  FakeLink link(2);
  const Ending ending = run(options(8), link, [&] {
    if (!link.heard_from(1)) link.inbox.push_back({1, Tag::kHello, {}});
    link.inbox.push_back({1, Tag::kHeartbeat, {}});
  });
  EXPECT_EQ(ending, Ending::status(kClusterDone));
  EXPECT_EQ(report(), kEightReport);
  const std::vector<Sent> call_offs = link.sent_to(1, Tag::kCallOff);
  ASSERT_EQ(call_offs.size(), 1u);
  const std::vector<Sent> parts = link.sent_to(1, Tag::kPart);
  ASSERT_FALSE(parts.empty());
  // Every part rank 1 holds comes after the one called off after.
  for (const Sent& part : parts)
    EXPECT_GT(part_from(part.words, 8)->sequence, call_offs[0].words[0]);
}

TEST_F(CoordinatorTest, ARankSilentOrOutOfReachEndsTheWholeJob) {
  struct Case {
    const char* what;
    std::function<void(FakeLink&)> others;
    std::string line;
  };
  const Case cases[] = {
      {"never a word", [](FakeLink&) {},
       "queens-cluster: rank 1 has not been heard from for 1 s; ending the job\n"},
      {"out of reach",
       [](FakeLink& link) {
         link.fail("queens-cluster: rank 1 is out of reach (connection refused); ending the job");
       },
       "queens-cluster: rank 1 is out of reach (connection refused); ending the job\n"},
  };
  for (const Case& c : cases) {
    FakeLink link(2);
    ClusterOptions job = options(8);
    job.silence_limit = 1;
    job.checkpoint = path("q.ckpt");
    EXPECT_EQ(run(job, link, [&] { c.others(link); }), Ending::whole_job(kClusterFailure))
        << c.what;
    EXPECT_EQ(lines(), c.line) << c.what;
    EXPECT_EQ(report(), "") << c.what;
    // Where the search stands is on disk before the job ends: here, at its start.
    const Expected<Checkpoint> left = read_checkpoint(contents(path("q.ckpt")), 8, "q.ckpt");
    ASSERT_TRUE(left) << c.what;
    EXPECT_EQ(left->visits, 0u) << c.what;
    fs::remove(path("q.ckpt"));
  }
}

TEST_F(CoordinatorTest, TheFirstStopSignalEndsTheJobByItWithTheCheckpointWritten) {
  struct Case {
    std::vector<int> signals;  // raised one after the other, between two looks
    int ends_by;
  };
  const Case cases[] = {
      {{SIGTERM}, SIGTERM},
      {{SIGINT}, SIGINT},
      {{SIGTERM, SIGINT}, SIGTERM},
      {{SIGINT, SIGTERM, SIGTERM}, SIGINT},
  };
  // Rank 1 keeps its parts, which come before the solution's: the job cannot finish first.
  const auto rank_1_keeps_its_parts = [](FakeLink& link) {
    if (!link.heard_from(1)) link.inbox.push_back({1, Tag::kHello, {}});
    link.inbox.push_back({1, Tag::kHeartbeat, {}});
  };
  for (const Case& c : cases) {
    forget_stop_signal();
    FakeLink link(2);
    ClusterOptions job = options(32);
    job.checkpoint = path("q.ckpt");
    long looks = 0;
    const Ending ending = run(job, link, [&] {
      rank_1_keeps_its_parts(link);
      if (++looks != 20) return;
      for (const int signal : c.signals) std::raise(signal);
    });
    const std::string name = signal_name(c.ends_by);
    EXPECT_EQ(ending, Ending::by_signal(c.ends_by)) << name;
    EXPECT_EQ(link.stopped_with, std::vector<int>{stopped_status(c.ends_by)}) << name;
    // One line, which says where the checkpoint left on disk stands.
    const Expected<Checkpoint> left = read_checkpoint(contents(path("q.ckpt")), 32, "q.ckpt");
    ASSERT_TRUE(left) << name;
    EXPECT_EQ(lines(), "queens-cluster: stopped by " + name + "; " + path("q.ckpt") + " holds " +
                           standing(left->visits, left->position) + "\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"q.ckpt"}) << name;
    fs::remove(path("q.ckpt"));
  }
  // Without a checkpoint, nothing counted is kept.
  forget_stop_signal();
  FakeLink link(2);
  EXPECT_EQ(run(options(32), link,
                [&] {
                  rank_1_keeps_its_parts(link);
                  std::raise(SIGTERM);
                }),
            Ending::by_signal(SIGTERM));
  EXPECT_EQ(lines(),
            "queens-cluster: stopped by SIGTERM; without --checkpoint nothing counted is kept\n");
}

TEST_F(CoordinatorTest, AJobStoppedAndResumedComesToTheAnswerOfAFreshOne) {
  ClusterOptions job = options(32);
  job.checkpoint = path("q.ckpt");
  job.checkpoint_every = 0.01;
  {
    // Rank 1 keeps its parts, which come before the solution's: the search goes no further than
    // rank 0's own first parts, and is stopped once the checkpoint on disk holds them.
    FakeLink link(2);
    const Ending ending = run(job, link, [&] {
      if (!link.heard_from(1)) link.inbox.push_back({1, Tag::kHello, {}});
      link.inbox.push_back({1, Tag::kHeartbeat, {}});
      const Expected<Checkpoint> now = read_checkpoint(contents(path("q.ckpt")), 32, "q.ckpt");
      if (now && now->visits > 0 && stop_signal() == 0) std::raise(SIGTERM);
    });
    ASSERT_EQ(ending, Ending::by_signal(SIGTERM)) << lines();
  }
  const Expected<Checkpoint> stopped = read_checkpoint(contents(path("q.ckpt")), 32, "q.ckpt");
  ASSERT_TRUE(stopped);
  ASSERT_FALSE(stopped->answer);
  ASSERT_GT(stopped->visits, 0u);  // part-way
  forget_stop_signal();
  FakeLink link(2);
  HelpfulRank rank(link, 32);
  EXPECT_EQ(run(job, link, [&] { rank.look(); }), Ending::status(kClusterDone));
  EXPECT_EQ(lines(), "queens-cluster: resuming " + path("q.ckpt") + " at " +
                         standing(stopped->visits, stopped->position) + "\n");
  EXPECT_EQ(report(), kThirtyTwoReport);
  // The checkpoint holds the answer now, and nothing is left beside it.
  const Expected<Checkpoint> finished = read_checkpoint(contents(path("q.ckpt")), 32, "q.ckpt");
  ASSERT_TRUE(finished);
  ASSERT_TRUE(finished->answer);
  EXPECT_EQ(finished->answer->moves, 2887216497u);
  EXPECT_EQ(entries(), std::vector<std::string>{"q.ckpt"});
}

TEST_F(CoordinatorTest, AFinishedCheckpointOfTheAnswersTableIsAnsweredAtOnce) {
  fs::copy_file(QUEENS_SOURCE_DIR "/docs/answers/42.checkpoint", path("42.checkpoint"));
  const std::string before = contents(path("42.checkpoint"));
  ClusterOptions job = options(42);
  job.checkpoint = path("42.checkpoint");
  FakeLink link(3);
  EXPECT_EQ(run(job, link), Ending::status(kClusterDone));
  EXPECT_EQ(report(),
            report_of(42, columns_of({1,  3,  5,  2,  4,  9,  11, 13, 15, 6,  8,  19, 21, 23,
                                      25, 32, 34, 36, 38, 40, 42, 33, 35, 37, 39, 41, 16, 7,
                                      24, 20, 14, 17, 26, 10, 12, 30, 28, 18, 31, 22, 27, 29}),
                      WideCount{1469812140509395ULL}));
  EXPECT_EQ(lines(), "");
  EXPECT_EQ(link.stopped_with, std::vector<int>{kClusterDone});
  EXPECT_TRUE(link.sent.empty());
  EXPECT_EQ(contents(path("42.checkpoint")), before);
  EXPECT_EQ(entries(), std::vector<std::string>{"42.checkpoint"});
}

}  // namespace
