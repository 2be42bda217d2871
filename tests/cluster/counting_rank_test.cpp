// A counting rank as rank 0 and the passing of time find it, both played here: its first word
// after its wait, the parts it is handed counted and sent back, its last word when told to stop,
// rank 0 silent or out of reach ending the whole job, and a stop signal said to rank 0, which
// ends the rank, or which the rank outlasts.
#include "counting_rank.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "bounded_exit.h"
#include "exit_status.h"
#include "fake_job.h"
#include "messages.h"
#include "part_ledger.h"
#include "stop_signals.h"

namespace {

class CountingRankTest : public testing::Test {
 protected:
  void SetUp() override {
    note_stop_signals();
    forget_stop_signal();
  }
  void TearDown() override {
    for (const int signal : {SIGTERM, SIGINT}) std::signal(signal, SIG_DFL);
    forget_stop_signal();
  }

  static ClusterOptions options(std::int32_t n, double silence_limit = 120) {
    ClusterOptions options;
    options.n = n;
    options.silence_limit = silence_limit;
    return options;
  }

  // Runs rank 1 to its ending, with what rank 0 does between its looks. A rank that runs on past
  // an hour of its time is ended by a link failure.
  Ending run(const ClusterOptions& options, FakeLink& link, const std::function<void()>& rank_0) {
    lines_.str("");
    clock_.between_looks = [&] {
      rank_0();
      if (clock_.looks == 3600 * 200) link.fail("the test: the rank ran past its time");
    };
    return count_parts(options, {}, link, clock_, lines_);
  }

  FakeClock clock_;
  std::ostringstream lines_;
};

TEST_F(CountingRankTest, CountsWhatItIsHandedAndEndsWithTheStatusItIsTold) {
  FakeLink link(2, 1);
  // Rank 0's side: the parts of N = 8, all to rank 1, and the answer they add up to.
  const Checkpoint start{8, 0, {}, std::nullopt};
  PartLedger ledger(start, 2);
  const JobClock::TimePoint started = clock_.now();
  std::optional<JobClock::TimePoint> hello_at;
  std::size_t read = 0;
  std::size_t parts_out = 0;
  const Ending ending = run(options(8), link, [&] {
    for (; read < link.sent.size(); ++read) {
      const Sent& message = link.sent[read];
      EXPECT_EQ(message.to, 0);
      if (message.tag == Tag::kHello) {
        hello_at = clock_.now();
        link.inbox.push_back({0, Tag::kThreads, {1}});
      }
      if (message.tag == Tag::kCount) {
        const std::optional<PartCount> count = count_from(message.words, 8);
        ASSERT_TRUE(count);
        ledger.add(*count, 1);
        --parts_out;
      }
    }
    if (!hello_at) return;
    while (parts_out < 2 && !ledger.done()) {
      const std::optional<Part> part = ledger.next_part();
      if (!part) break;
      link.inbox.push_back({0, Tag::kPart, part_words(*part)});
      ++parts_out;
    }
    if (ledger.done()) link.inbox.push_back({0, Tag::kStop, {kClusterDone}});
  });
  EXPECT_EQ(ending, Ending::status(kClusterDone));
  EXPECT_EQ(lines_.str(), "");
  ASSERT_TRUE(hello_at);
  EXPECT_GE(*hello_at - started, std::chrono::milliseconds(200));
  ASSERT_TRUE(ledger.done());
  const Checkpoint counted = ledger.checkpoint();
  ASSERT_TRUE(counted.answer);
  EXPECT_EQ(counted.answer->columns, (std::vector<Column>{0, 4, 7, 5, 2, 6, 1, 3}));
  EXPECT_EQ(counted.answer->moves, 981u);
  ASSERT_FALSE(link.sent.empty());
  EXPECT_EQ(link.sent.front().tag, Tag::kHello);
  EXPECT_EQ(link.sent.back().tag, Tag::kBye);
}

TEST_F(CountingRankTest, RankZeroSilentOrOutOfReachEndsTheWholeJob) {
  struct Case {
    const char* what;
    std::function<void(FakeLink&)> rank_0;
    std::string line;
  };
  const Case cases[] = {
      {"never a word", [](FakeLink&) {},
       "queens-cluster: rank 0 has not been heard from for 1.5 s; ending the job\n"},
      {"out of reach",
       [](FakeLink& link) {
         link.inbox.push_back({0, Tag::kHeartbeat, {}});
         link.fail("queens-cluster: rank 0 is out of reach (connection reset); ending the job");
       },
       "queens-cluster: rank 0 is out of reach (connection reset); ending the job\n"},
  };
  for (const Case& c : cases) {
    FakeLink link(2, 1);
    EXPECT_EQ(run(options(8, 1), link, [&] { c.rank_0(link); }), Ending::whole_job(kClusterFailure))
        << c.what;
    EXPECT_EQ(lines_.str(), c.line) << c.what;
  }
}

TEST_F(CountingRankTest, AStopSignalIsSaidToRankZeroAndTheRankWaitsForItsWord) {
  struct Case {
    const char* what;
    bool rank_0_answers;
    Ending ending;
  };
  const Case cases[] = {
      {"told to stop", true, Ending::status(stopped_status(SIGTERM))},
      // Rank 0 lives on but never says stop: the rank ends by its signal in the end.
      {"never told", false, Ending::by_signal(SIGTERM)},
  };
  for (const Case& c : cases) {
    forget_stop_signal();
    FakeLink link(2, 1);
    std::optional<JobClock::TimePoint> signalled;
    std::optional<JobClock::TimePoint> said;
    const Ending ending = run(options(8), link, [&] {
      link.inbox.push_back({0, Tag::kHeartbeat, {}});
      if (!signalled) {
        std::raise(SIGTERM);
        std::raise(SIGINT);  // a second signal changes nothing
        signalled = clock_.now();
      }
      const std::vector<Sent> stopping = link.sent_to(0, Tag::kStopping);
      if (!stopping.empty() && !said) {
        EXPECT_EQ(stopping[0].words, Words{SIGTERM}) << c.what;
        said = clock_.now();
        if (c.rank_0_answers) link.inbox.push_back({0, Tag::kStop, {stopped_status(SIGTERM)}});
      }
    });
    EXPECT_EQ(ending, c.ending) << c.what;
    EXPECT_EQ(link.sent_to(0, Tag::kStopping).size(), 1u) << c.what;
    EXPECT_EQ(link.sent_to(0, Tag::kBye).size(), c.rank_0_answers ? 1u : 0u) << c.what;
    ASSERT_TRUE(said) << c.what;
    if (!c.rank_0_answers) {
      EXPECT_GT(clock_.now() - *signalled, kLeaveWithin) << c.what;
    }
    EXPECT_EQ(lines_.str(), "") << c.what;
  }
}

}  // namespace
