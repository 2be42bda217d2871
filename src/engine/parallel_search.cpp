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

// Where units start: the rows below them, which the kernels count, must hold little against the
// work before the first solution, which on boards below 28 is small itself.
std::int32_t first_unit_row(std::int32_t n) { return std::clamp(n - (n < 28 ? 12 : 15), 1, n - 2); }

// How much of the tree a unit should hold, in row visits. Below the range, handing a unit out
// (the walk above it, copying it, pushing it into a lane) weighs against counting it; above
// it, the one batch holding the first solution, counted again to pin the solution down, and the
// one unit walked in order grow costly. How the tree's mass lies against depth changes with n,
// so the unit row follows what the batches counted: one row up when units are too small, one
// down when too large. The range spans more than one row's growth, so the row settles.
constexpr std::int64_t kFewestUnitVisits = std::int64_t{1} << 11;
constexpr std::int64_t kMostUnitVisits = std::int64_t{1} << 16;
// A batch's mean says little with fewer units than this.
constexpr std::size_t kUnitsToJudgeBy = 64;

// Units handed to a thread at a time. Batches start small, so that short searches spread
// over every thread, and grow with the units counted so far, so that long searches spend
// little on handing them out; they stay short enough in time that the threads still called
// off after the batch holding the first solution waste little.
constexpr std::size_t kSmallestBatch = 16;
constexpr std::size_t kFirstBatch = 256;
constexpr std::size_t kLargestBatch = 16384;
constexpr std::int64_t kMostBatchVisits = std::int64_t{1} << 25;
// Between those sizes, a batch is this part of the units counted so far.
constexpr std::size_t kBatchShare = 32;

// The parts of the search tree below the units are counted in batches, in any order and on any
// thread; BatchSum adds them up in search order.
class BatchSearch {
 public:
  BatchSearch(std::int32_t n, const SearchOptions& options)
      : n_(n),
        kernel_(options.kernel),
        generator_(n, first_unit_row(n)),
        progress_(options.progress),
        position_(options.position) {}

  void work() {
    std::vector<OrderedUnit> batch;
    std::vector<Unit> units;
    for (;;) {
      std::int64_t sequence = 0;
      std::int32_t unit_row = 0;
      {
        const std::lock_guard lock(mutex_);
        if (sum_.done() || next_sequence_ > first_solution_batch_.load()) return;
        batch.clear();
        OrderedUnit unit;
        const std::size_t size = batch_size();
        unit_row = generator_.unit_row();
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
      const std::optional<BatchCount> count = count_batch(
          n_, units, kernel_,
          [this, sequence] {
            return first_solution_batch_.load(std::memory_order_relaxed) < sequence;
          },
          [this, sequence] { lower_first_solution_batch(sequence); });
      // Called off: an earlier batch holds a solution, so the sum ends before this one.
      if (!count) continue;
      BatchOutcome outcome{count->visits,  batch.size(), std::nullopt,
                           count->columns, batch.back(), unit_row};
      if (count->solution_unit) outcome.solution = batch[*count->solution_unit];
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
    const OrderedUnit& unit = *last->solution;
    for (std::int32_t row = 0; row < n_; ++row) {
      result.columns[row] = row < unit.row ? unit.columns[row] : last->columns[row];
    }
    result.visits = unit.visits_before + sum_.visits();
    result.found = true;
    return result;
  }

 private:
  std::size_t batch_size() const {
    const std::size_t by_units = std::clamp(sum_.units() / kBatchShare, kFirstBatch, kLargestBatch);
    const auto by_visits = static_cast<std::size_t>(kMostBatchVisits / batch_unit_visits_);
    return std::clamp(std::min(by_units, by_visits), kSmallestBatch, kLargestBatch);
  }

  void lower_first_solution_batch(std::int64_t sequence) {
    std::int64_t known = first_solution_batch_.load();
    while (sequence < known && !first_solution_batch_.compare_exchange_weak(known, sequence)) {
    }
  }

  // Moves the unit row when a batch made with the current row says its units are too small or
  // too large. Only the answer's speed depends on it, never the answer.
  void follow_unit_size(const BatchOutcome& outcome) {
    if (outcome.solution || outcome.units < kUnitsToJudgeBy) return;
    if (outcome.unit_row != generator_.unit_row()) return;
    const std::int64_t mean =
        std::max<std::int64_t>(1, outcome.visits / static_cast<std::int64_t>(outcome.units));
    // Units of one row differ from one part of the tree to the next: sized by a batch of small
    // units alone, the next batch could hold many times the visits meant, and every batch after
    // it would wait for it to be added up. So the figure batches are sized by falls by at most
    // half from one batch judged to the next.
    batch_unit_visits_ = std::max(mean, batch_unit_visits_ / 2);
    const std::int32_t row = generator_.unit_row();
    if (mean < kFewestUnitVisits && row > 1) generator_.set_unit_row(row - 1);
    if (mean > kMostUnitVisits && row < n_ - 2) generator_.set_unit_row(row + 1);
  }

  void add(std::int64_t sequence, BatchOutcome outcome) {
    const std::lock_guard lock(mutex_);
    follow_unit_size(outcome);
    sum_.add(sequence, std::move(outcome));
    // Until a solution is added, every visit added up ended in a backtrack of n + 1 moves, and
    // the visits above the units are left out: a lower bound of the final count.
    if (sum_.solution()) return;
    if (progress_ != nullptr) {
      progress_->store((n_ + 1) * sum_.visits(), std::memory_order_relaxed);
    }
    if (position_ != nullptr && sum_.latest_unit()) {
      const OrderedUnit& latest = *sum_.latest_unit();
      position_->set(std::span(latest.columns).first(static_cast<std::size_t>(latest.row)));
    }
  }

  const std::int32_t n_;
  const Kernel kernel_;
  std::mutex mutex_;
  UnitGenerator generator_;
  std::atomic<std::int64_t>* const progress_;
  SearchPosition* const position_;
  std::int64_t next_sequence_ = 0;
  // Visits per unit that batches are sized by: the mean of the latest batch judged, or half
  // the value before it when that is more.
  std::int64_t batch_unit_visits_ = kFewestUnitVisits;
  BatchSum sum_;
  // The earliest batch known to hold a solution; later batches are called off.
  std::atomic<std::int64_t> first_solution_batch_{std::numeric_limits<std::int64_t>::max()};
};

}  // namespace

SearchResult find_first_solution(std::int32_t n, const SearchOptions& options) {
  assert(n >= 3 && n <= kMaxEngineBoard);
  assert(kernel_runs_here(options.kernel));
  BatchSearch search(n, options);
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
