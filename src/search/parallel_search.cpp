#include "search/parallel_search.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "search/batch_counter.h"
#include "search/unit_generator.h"

namespace {

// The rows below a unit, which the kernel counts; the rows above are walked in order, one unit
// at a time. Units must be small against the work before the first solution, which on boards
// below 28 is small itself, and large enough that the walk above them stays a sliver of it.
std::int32_t unit_row(std::int32_t n) { return std::max(1, n - (n < 28 ? 12 : 15)); }

// Units handed to a thread at a time. Batches start small, so that short searches spread
// over every thread, and grow with the units counted so far, so that long searches spend
// little on handing them out. After the batch holding the first solution, at most one batch
// per thread is counted, and it is called off.
constexpr std::size_t kSmallestBatch = 256;
constexpr std::size_t kLargestBatch = 16384;
// Between those sizes, a batch is this part of the units counted so far.
constexpr std::size_t kBatchShare = 32;

struct BatchOutcome {
  std::int64_t visits = 0;  // up to the first solution, or all of them
  std::size_t units = 0;
  std::optional<OrderedUnit> solution;  // the first unit whose subtree holds a solution
  Columns columns{};                    // of that solution, from the units' row on
};

// The parts of the search tree before its first solution are counted in batches, in any
// order and on any thread; the batches are then added up strictly in search order. The first
// batch in that order that holds a solution ends the sum, so the total does not depend on which
// thread counted what, or when.
class BatchSearch {
 public:
  BatchSearch(std::int32_t n, bool use_lanes, std::atomic<std::int64_t>* progress)
      : n_(n), use_lanes_(use_lanes), generator_(n, unit_row(n)), progress_(progress) {}

  void work() {
    std::vector<OrderedUnit> batch;
    std::vector<Unit> units;
    for (;;) {
      std::int64_t sequence = 0;
      {
        const std::lock_guard lock(mutex_);
        if (finished_ || next_sequence_ > first_solution_batch_.load()) return;
        batch.clear();
        OrderedUnit unit;
        const std::size_t size =
            std::clamp(committed_units_ / kBatchShare, kSmallestBatch, kLargestBatch);
        while (batch.size() < size && generator_.next(unit)) batch.push_back(unit);
        if (batch.empty()) {
          exhausted_ = true;
          return;
        }
        sequence = next_sequence_++;
      }
      units.resize(batch.size());
      std::transform(batch.begin(), batch.end(), units.begin(),
                     [](const OrderedUnit& ordered) { return ordered.unit; });
      const std::optional<BatchCount> count = count_batch(n_, units, use_lanes_, [this, sequence] {
        return first_solution_batch_.load(std::memory_order_relaxed) < sequence;
      });
      if (!count) continue;  // a solution came before this batch: it is not needed
      BatchOutcome outcome{count->visits, batch.size(), std::nullopt, count->columns};
      if (count->solution_unit) {
        outcome.solution = batch[*count->solution_unit];
        lower_first_solution_batch(sequence);
      }
      commit(sequence, std::move(outcome));
    }
  }

  // Called once every thread has returned from work().
  SearchResult result() {
    SearchResult result;
    if (!solution_) {
      result.visits = generator_.visits() + committed_visits_;
      return result;
    }
    for (std::int32_t row = 0; row < n_; ++row) {
      result.columns[row] = row < unit_row(n_) ? solution_->columns[row] : solution_columns_[row];
    }
    result.visits = solution_->visits_before + committed_visits_;
    result.found = true;
    return result;
  }

 private:
  void lower_first_solution_batch(std::int64_t sequence) {
    std::int64_t known = first_solution_batch_.load();
    while (sequence < known && !first_solution_batch_.compare_exchange_weak(known, sequence)) {
    }
  }

  // Adds up the batches that are complete in search order, up to the first solution.
  void commit(std::int64_t sequence, BatchOutcome outcome) {
    const std::lock_guard lock(mutex_);
    waiting_.emplace(sequence, std::move(outcome));
    while (!finished_ && !waiting_.empty() && waiting_.begin()->first == next_to_commit_) {
      BatchOutcome& next = waiting_.begin()->second;
      committed_visits_ += next.visits;
      committed_units_ += next.units;
      if (next.solution) {
        solution_ = next.solution;
        solution_columns_ = next.columns;
        finished_ = true;
      }
      waiting_.erase(waiting_.begin());
      ++next_to_commit_;
    }
    if (exhausted_ && next_to_commit_ == next_sequence_) finished_ = true;
    if (progress_ != nullptr) {
      progress_->store((n_ + 1) * committed_visits_, std::memory_order_relaxed);
    }
  }

  const std::int32_t n_;
  const bool use_lanes_;
  std::mutex mutex_;
  UnitGenerator generator_;
  std::atomic<std::int64_t>* const progress_;
  std::int64_t next_sequence_ = 0;
  std::int64_t next_to_commit_ = 0;
  std::map<std::int64_t, BatchOutcome> waiting_;
  std::int64_t committed_visits_ = 0;
  std::size_t committed_units_ = 0;
  std::optional<OrderedUnit> solution_;
  Columns solution_columns_{};
  // The earliest batch known to hold a solution; later batches are called off.
  std::atomic<std::int64_t> first_solution_batch_{std::numeric_limits<std::int64_t>::max()};
  bool exhausted_ = false;
  bool finished_ = false;
};

}  // namespace

SearchResult find_first_solution(std::int32_t n, int threads, std::atomic<std::int64_t>* progress,
                                 bool use_lanes) {
  BatchSearch search(n, use_lanes, progress);
  std::vector<std::jthread> helpers;
  for (int i = 1; i < threads; ++i) helpers.emplace_back([&search] { search.work(); });
  search.work();
  helpers.clear();  // joins
  return search.result();
}
