// The small pieces of the cluster: how parts are sized, the messages between ranks, a rank's
// counting thread, and the progress line.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "messages.h"
#include "parallel_search.h"
#include "part_policy.h"
#include "part_worker.h"
#include "progress_log.h"

namespace {

TEST(PartPolicy, RowsMoveWithinTheBoardTowardTheTarget) {
  struct Case {
    std::int32_t n, row;
    double mean, target;
    std::int32_t next;
  };
  for (const Case c : {
           Case{40, 20, 0.01, 1.0, 19},                            // far too short: larger parts
           Case{40, 20, 9.0, 1.0, 21},                             // far too long: smaller parts
           Case{40, 20, 0.3, 1.0, 20},                             // within a factor of four: stays
           Case{40, 20, 3.9, 1.0, 20}, Case{40, 1, 0.01, 1.0, 1},  // no row above the first
           Case{40, 37, 9.0, 1.0, 37},                             // none below n - 3
       }) {
    EXPECT_EQ(next_part_row(c.n, c.row, c.mean, c.target), c.next) << c.mean;
  }
  EXPECT_EQ(target_part_seconds(0, 2), 0.1);
  EXPECT_EQ(target_part_seconds(64, 2), 2.0);
  EXPECT_EQ(target_part_seconds(1e6, 2), 10.0);
  // 64,000 ranks: parts of 3.2 s from the start keep rank 0 a tenth busy; ten seconds is the
  // most whatever the ranks.
  EXPECT_DOUBLE_EQ(target_part_seconds(0, 64000), 3.2);
  EXPECT_DOUBLE_EQ(target_part_seconds(1000, 64000), 10.0);
  EXPECT_EQ(target_part_seconds(0, 1000000), 10.0);
  for (std::int32_t n = 4; n <= 50; ++n) {
    EXPECT_GE(first_part_row(n), 1);
    EXPECT_LE(first_part_row(n), n - 3);
  }
}

TEST(Messages, PartsAndCountsCrossUnchangedAndNonsenseIsRefused) {
  const Part part{41, {0, 2, 4, 1}};
  const std::optional<Part> back = part_from(part_words(part), 12);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->sequence, 41);
  EXPECT_EQ(back->path, part.path);
  EXPECT_FALSE(part_from({}, 12));
  EXPECT_FALSE(part_from({1, 12}, 12));                             // a column off the board
  EXPECT_FALSE(part_from({1, 0, 1}, 12));                           // queens that attack
  EXPECT_FALSE(part_from({1, 0, 2, 4, 1, 3, 5, 7, 9, 11, 6}, 12));  // deeper than any part

  PartCount count{7, {123456789012, true, {}}, 1.25};
  for (std::int32_t row = 0; row < 12; ++row) count.count.columns[row] = static_cast<Column>(row);
  const std::optional<PartCount> counted = count_from(count_words(count, 12), 12);
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->sequence, 7);
  EXPECT_TRUE(counted->count.found);
  EXPECT_EQ(counted->count.visits, 123456789012);
  EXPECT_EQ(counted->count.columns, count.count.columns);
  EXPECT_DOUBLE_EQ(counted->seconds, 1.25);
  EXPECT_FALSE(count_from({7, 1, 2}, 12));
  count.count.visits = -1;  // no count of ours
  EXPECT_FALSE(count_from(count_words(count, 12), 12));
}

TEST(PartWorker, CountsPartsInTurnAndDropsThoseCalledOff) {
  const std::int32_t n = 26;
  PartWorker worker(n, {2, fastest_kernel(), nullptr});
  worker.give({0, {0}});
  worker.give({1, {1}});
  worker.give({2, {2}});
  worker.call_off_after(0);
  std::vector<PartCount> counts;
  while (worker.parts_held() > 0 || counts.empty()) {
    for (const PartCount& count : worker.take_counts()) counts.push_back(count);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const PartCount& count : worker.take_counts()) counts.push_back(count);
  ASSERT_EQ(counts.size(), 1u);
  const std::vector<Column> path = {0};
  const std::optional<Count> alone =
      find_first_solution_below(n, path, {1, Kernel::kOrdered, nullptr});
  EXPECT_EQ(counts[0].sequence, 0);
  EXPECT_EQ(counts[0].count.visits, alone->visits);
  EXPECT_EQ(counts[0].count.found, alone->found);
}

TEST(ProgressLog, AWholeLineWithTheCountsAndThePosition) {
  const std::vector<Column> position = {0, 2, 4, 1};
  EXPECT_EQ(progress_log_line(46, WideCount{1200000000000000}, std::chrono::seconds(11525), 9.6e13,
                              32, 2048, position),
            "queens-cluster: N = 46: 1.2e15 moves, 3:12:05, 9.6e13 moves/s, 32 ranks, 2048 "
            "threads, at 1 3 5 2\n");
  EXPECT_EQ(progress_log_line(8, 0, std::chrono::seconds(0), 0, 1, 1, {}),
            "queens-cluster: N = 8: 0 moves, 0:00, 0 moves/s, 1 rank, 1 thread\n");
}

}  // namespace
