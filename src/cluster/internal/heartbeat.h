#pragma once

#include <chrono>

// Every rank tells rank 0 it lives, and rank 0 every rank, ten times within the silence limit; a
// rank silent for longer is taken for gone (killed, or its machine lost), which ends the job
// instead of hanging it. The limit is long by default (--silence-limit): a busy machine or
// storage that stalls must never end a healthy job, and with a tenth of it between heartbeats,
// tens of thousands of ranks send rank 0 fewer messages than the parts it hands out.
struct Heartbeat {
  explicit Heartbeat(double silence_limit_seconds)
      : silence_limit(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(silence_limit_seconds))),
        every(silence_limit / 10),
        rank_zero_limit(silence_limit * 3 / 2) {}

  std::chrono::steady_clock::duration silence_limit;
  std::chrono::steady_clock::duration every;
  // How long the other ranks wait for rank 0: half as long again, so that when a rank falls
  // silent while rank 0 is slow (a loaded machine), rank 0, which can say which rank and write
  // the checkpoint, decides first, rather than a rank that can only end the job.
  std::chrono::steady_clock::duration rank_zero_limit;
};

// How long a rank's own thread sleeps between looks at its messages: long enough to cost nothing
// against the counting threads, short against a part's seconds.
inline constexpr auto kLookEvery = std::chrono::milliseconds(5);

// Parts a rank holds at a time: one being counted, one waiting, so it never waits for the next.
inline constexpr std::size_t kPartsPerRank = 2;
