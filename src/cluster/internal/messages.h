#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "part_ledger.h"

// What the ranks tell each other. Each message is a run of 64-bit words, so that it reads the
// same on every machine of a job.
enum class Tag : int {
  kHello = 1,       // to rank 0: where the rank runs (place_words, machine_share.h)
  kHeartbeat = 2,   // either way: []; silence means a rank is gone
  kPart = 3,        // to a rank: a part to count
  kCount = 4,       // to rank 0: what counting a part found
  kCallOff = 5,     // to a rank: [sequence]; the parts after it are not needed
  kStop = 6,        // to a rank: [exit status]; the job is over
  kBye = 7,         // to rank 0: []; a rank's last word, its answer to kStop
  kThreads = 8,     // to a rank: [threads to count with]; before its first part
  kStopping = 9,    // to rank 0: [signal]; the rank was told to stop, and waits for kStop
  kEstimate = 10,   // to a rank: its share of --estimate (share_words, estimate_share.h)
  kEstimated = 11,  // to rank 0: what the rank's share found (found_words, estimate_share.h)
};

using Words = std::vector<std::int64_t>;

Words part_words(const Part& part);
std::optional<Part> part_from(const Words& words, std::int32_t n);

Words count_words(const PartCount& count, std::int32_t n);
std::optional<PartCount> count_from(const Words& words, std::int32_t n);
