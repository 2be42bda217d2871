#include "parallel_search.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "batch_counter.h"
#include "batch_sum.h"
#include "unit_generator.h"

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

// The parts of the search tree below the units are counted in batches, in any order and on any
// thread; BatchSum adds them up in search order.
class BatchSearch {
 public:
  BatchSearch(std::int32_t n, Kernel kernel, std::atomic<std::int64_t>* progress)
      : n_(n), kernel_(kernel), generator_(n, unit_row(n)), progress_(progress) {}

  void work() {
    std::vector<OrderedUnit> batch;
    std::vector<Unit> units;
    for (;;) {
      std::int64_t sequence = 0;
      {
        const std::lock_guard lock(mutex_);
        if (sum_.done() || next_sequence_ > first_solution_batch_.load()) return;
        batch.clear();
        OrderedUnit unit;
        const std::size_t size =
            std::clamp(sum_.units() / kBatchShare, kSmallestBatch, kLargestBatch);
        while (batch.size() < size && generator_.next(unit)) batch.push_back(unit);
        if (batch.empty()) {
          sum_.close(next_sequence_);
          return;
        }
        sequence = next_sequence_++;
      }
      units.resize(batch.size());
      std::transform(batch.begin(), batch.end(), units.begin(),
                     [](const OrderedUnit& ordered) { return ordered.unit; });
      const std::optional<BatchCount> count = count_batch(n_, units, kernel_, [this, sequence] {
        return first_solution_batch_.load(std::memory_order_relaxed) < sequence;
      });
      // Called off: an earlier batch holds a solution, so the sum ends before this one.
      if (!count) continue;
      BatchOutcome outcome{count->visits, batch.size(), std::nullopt, count->columns};
      if (count->solution_unit) {
        outcome.solution = batch[*count->solution_unit];
        lower_first_solution_batch(sequence);
      }
      add(sequence, std::move(outcome));
    }
  }

  // Called once every thread has returned from work().
  SearchResult result() const {
    SearchResult result;
    const std::optional<BatchOutcome>& last = sum_.solution();
    if (!last) {
      result.visits = generator_.visits() + sum_.visits();
      return result;
    }
    const std::int32_t first_kernel_row = unit_row(n_);
    for (std::int32_t row = 0; row < n_; ++row) {
      result.columns[row] =
          row < first_kernel_row ? last->solution->columns[row] : last->columns[row];
    }
    result.visits = last->solution->visits_before + sum_.visits();
    result.found = true;
    return result;
  }

 private:
  void lower_first_solution_batch(std::int64_t sequence) {
    std::int64_t known = first_solution_batch_.load();
    while (sequence < known && !first_solution_batch_.compare_exchange_weak(known, sequence)) {
    }
  }

  void add(std::int64_t sequence, BatchOutcome outcome) {
    const std::lock_guard lock(mutex_);
    sum_.add(sequence, std::move(outcome));
    // Until a solution is added, every visit added up ended in a backtrack of n + 1 moves, and
    // the visits above the units are left out: a lower bound of the final count.
    if (progress_ != nullptr && !sum_.solution()) {
      progress_->store((n_ + 1) * sum_.visits(), std::memory_order_relaxed);
    }
  }

  const std::int32_t n_;
  const Kernel kernel_;
  std::mutex mutex_;
  UnitGenerator generator_;
  std::atomic<std::int64_t>* const progress_;
  std::int64_t next_sequence_ = 0;
  BatchSum sum_;
  // The earliest batch known to hold a solution; later batches are called off.
  std::atomic<std::int64_t> first_solution_batch_{std::numeric_limits<std::int64_t>::max()};
};

}  // namespace

SearchResult find_first_solution(std::int32_t n, const SearchOptions& options) {
  assert(n >= 2 && n <= kMaxEngineBoard);
  assert(kernel_runs_here(options.kernel));
  BatchSearch search(n, options.kernel, options.progress);
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<std::size_t>(std::max(options.threads, 1)));
  for (int i = 1; i < options.threads; ++i) {
    std::optional<std::thread> helper = options.start_thread([&search] { search.work(); });
    if (!helper) break;  // the system has no more threads to give: go on with these
    helpers.push_back(std::move(*helper));
  }
  search.work();
  for (std::thread& helper : helpers) helper.join();
  return search.result();
}
