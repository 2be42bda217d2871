#include "parallel_search.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "batch_counter.h"
#include "batch_policy.h"
#include "batch_sum.h"
#include "unit_generator.h"

namespace {

// The moves of visits that each ended in a backtrack, as a lower bound for readers: it stays at
// the most a 64-bit reader can hold rather than wrap.
std::int64_t backtrack_moves(std::int32_t n, WideCount visits) {
  return to_int64(static_cast<WideCount>(n + 1) * visits)
      .value_or(std::numeric_limits<std::int64_t>::max());
}

// A search on one machine: 64 bits hold the visits of a century of it (count.h).
std::int64_t machine_visits(WideCount visits) {
  return to_int64(visits).value_or(std::numeric_limits<std::int64_t>::max());
}

// The parts of the search tree below the units are counted in batches, in any order and on any
// thread; BatchSum adds them up in search order.
class BatchSearch {
 public:
  BatchSearch(std::int32_t n, std::span<const Column> path, const SearchOptions& options)
      : n_(n),
        kernel_(options.kernel),
        generator_(UnitGenerator::below(
            n, first_unit_row(n, static_cast<std::int32_t>(path.size()) + 1), path)),
        progress_(options.progress),
        position_(options.position),
        called_off_from_outside_(options.called_off) {}

  void work() {
    std::vector<OrderedUnit> batch;
    std::vector<Unit> units;
    for (;;) {
      std::int64_t sequence = 0;
      std::int32_t unit_row = 0;
      if (called_off_from_outside()) return;
      {
        const std::lock_guard lock(mutex_);
        if (sum_.done() || next_sequence_ > first_solution_batch_.load()) return;
        batch.clear();
        OrderedUnit unit;
        const std::size_t size = batch_size(sum_.units(), unit_visits_);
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
      const CalledOff called_off = [this, sequence] {
        return first_solution_batch_.load(std::memory_order_relaxed) < sequence ||
               called_off_from_outside();
      };
      const auto found_solution = [this, sequence] { lower_first_solution_batch(sequence); };
      std::optional<BatchCount> count;
      try {
        count = count_batch(n_, units, kernel(), called_off, found_solution);
      } catch (const std::bad_alloc&) {
        // A lane kernel's stacks could not be had: the ordered kernel, which needs no more
        // than a count per unit, takes this batch and every later one.
        if (kernel() == Kernel::kOrdered) throw;
        ordered_only_.store(true);
        count = count_batch(n_, units, Kernel::kOrdered, called_off, found_solution);
      }
      // Called off: an earlier batch holds a solution, so the sum ends before this one, or
      // nobody wants the answer any more.
      if (!count) continue;
      BatchOutcome outcome{count->count, batch.size(), std::nullopt, batch.back(), unit_row};
      if (count->solution_unit) outcome.solution_unit = batch[*count->solution_unit];
      add(sequence, std::move(outcome));
    }
  }

  // work() on a helper thread: a failure there (memory that cannot be had) stops every thread,
  // and is handed to the caller of the search, which rethrows it once they have all returned.
  void work_or_stop() {
    try {
      work();
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      called_off_.store(true);
    }
  }

  // Called once every thread has returned from work_or_stop().
  std::optional<Count> result() const {
    if (failure_) std::rethrow_exception(failure_);
    if (called_off_.load()) return std::nullopt;
    Count result;
    const std::optional<BatchOutcome>& batch = sum_.solution_batch();
    if (!batch) {
      result.visits = generator_.visits() + machine_visits(sum_.visits());
      return result;
    }
    const OrderedUnit& unit = *batch->solution_unit;
    for (std::int32_t row = 0; row < n_; ++row) {
      result.columns[row] = row < unit.row ? unit.columns[row] : batch->count.columns[row];
    }
    result.visits = unit.visits_before + machine_visits(sum_.visits());
    result.found = true;
    return result;
  }

 private:
  Kernel kernel() const { return ordered_only_.load() ? Kernel::kOrdered : kernel_; }

  // Once the caller calls the search off, it stays off, and no answer is given.
  bool called_off_from_outside() {
    if (called_off_.load(std::memory_order_relaxed)) return true;
    if (!called_off_from_outside_ || !called_off_from_outside_()) return false;
    called_off_.store(true);
    return true;
  }

  void lower_first_solution_batch(std::int64_t sequence) {
    std::int64_t known = first_solution_batch_.load();
    while (sequence < known && !first_solution_batch_.compare_exchange_weak(known, sequence)) {
    }
  }

  // Follows what a batch made with the current unit row says of its units' size.
  void follow_unit_size(const BatchOutcome& outcome) {
    if (outcome.solution_unit || outcome.units < kUnitsToJudgeBy) return;
    if (outcome.unit_row != generator_.unit_row()) return;
    const std::int64_t mean = outcome.count.visits / static_cast<std::int64_t>(outcome.units);
    unit_visits_ = next_unit_visits(mean, unit_visits_);
    generator_.set_unit_row(
        next_unit_row(n_, generator_.unit_row(), mean, generator_.lowest_unit_row()));
  }

  void add(std::int64_t sequence, BatchOutcome outcome) {
    const std::lock_guard lock(mutex_);
    follow_unit_size(outcome);
    sum_.add(sequence, std::move(outcome));
    // Until a solution is added, every visit added up ended in a backtrack of n + 1 moves, and
    // the visits above the units are left out: a lower bound of the final count.
    if (sum_.solution_batch()) return;
    if (progress_ != nullptr) {
      progress_->store(backtrack_moves(n_, sum_.visits()), std::memory_order_relaxed);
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
  const CalledOff& called_off_from_outside_;
  std::atomic<bool> called_off_{false};
  std::atomic<bool> ordered_only_{false};  // a lane kernel's memory could not be had
  std::exception_ptr failure_;             // the first failure of any thread, under the mutex
  std::int64_t next_sequence_ = 0;
  // Visits per unit that batches are sized by (next_unit_visits).
  std::int64_t unit_visits_ = kFewestUnitVisits;
  BatchSum sum_;
  // The earliest batch known to hold a solution; later batches are called off.
  std::atomic<std::int64_t> first_solution_batch_{std::numeric_limits<std::int64_t>::max()};
};

}  // namespace

std::optional<Count> find_first_solution_below(std::int32_t n, std::span<const Column> path,
                                               const SearchOptions& options) {
  assert(n >= 3 && n <= kMaxEngineBoard);
  assert(kernel_runs_here(options.kernel));
  BatchSearch search(n, path, options);
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<std::size_t>(std::max(options.threads, 1)));
  for (int i = 1; i < options.threads; ++i) {
    std::optional<std::thread> helper = options.start_thread([&search] { search.work_or_stop(); });
    if (!helper) break;  // the system has no more threads to give: go on with these
    helpers.push_back(std::move(*helper));
  }
  search.work_or_stop();
  for (std::thread& helper : helpers) helper.join();
  return search.result();
}

Count find_first_solution(std::int32_t n, const SearchOptions& options) {
  SearchOptions uncalled = options;
  uncalled.called_off = {};
  return *find_first_solution_below(n, {}, uncalled);
}
