/*
 * Holds outcomes in a map sorted by sequence until the gap before them closes, then adds up the
 * ready run.
 */
#include "batch_sum.h"

#include <cassert>

void BatchSum::add(std::int64_t sequence, BatchOutcome outcome) {
  assert(sequence >= next_ && !waiting_.contains(sequence));
  if (done_) return;
  waiting_.emplace(sequence, std::move(outcome));
  while (!done_ && !waiting_.empty() && waiting_.begin()->first == next_) {
    BatchOutcome& next = waiting_.begin()->second;
    visits_ += static_cast<WideCount>(next.count.visits);
    units_ += next.units;
    latest_unit_ = next.last_unit;
    if (next.solution_unit) {
      solution_batch_ = std::move(next);
      done_ = true;
    }
    waiting_.erase(waiting_.begin());
    ++next_;
  }
  // Tested here as well as in close(), as the last batch may arrive after the number of batches is
  // known.
  if (batches_ && next_ == *batches_) done_ = true;
}

void BatchSum::close(std::int64_t batches) {
  batches_ = batches;
  if (next_ == batches) done_ = true;
}
