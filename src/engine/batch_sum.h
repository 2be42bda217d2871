#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "count.h"
#include "unit.h"
#include "unit_generator.h"
#include "wide_count.h"

// What counting one batch of units found.
struct BatchOutcome {
  // Below its units, up to its first solution, whose columns it holds from its units' row on, or
  // all of them.
  Count count;
  std::size_t units = 0;
  std::optional<OrderedUnit> solution_unit;  // set exactly when count.found
  OrderedUnit last_unit;                     // to show where the search stands
  std::int32_t unit_row = 0;                 // the unit row it was made with
};

// Adds up batches strictly in search order, whatever order they arrive in, and stops at the
// first one that holds a solution. The sum is therefore the same for any number of threads and
// any timing. A batch that never arrives (one called off because an earlier batch holds a
// solution) is never needed: the sum ends before it. Not thread-safe; its owner locks.
class BatchSum {
 public:
  // Takes the outcome of batch number sequence (numbered from 0 in search order), and adds up
  // every batch that is now complete in order.
  void add(std::int64_t sequence, BatchOutcome outcome);

  // No batch from number batches on exists: once the ones before it are in, the sum is done.
  void close(std::int64_t batches);

  bool done() const { return done_; }
  WideCount visits() const { return visits_; }  // of the batches added up so far
  std::size_t units() const { return units_; }
  // The last unit of the latest batch added up, if any.
  const std::optional<OrderedUnit>& latest_unit() const { return latest_unit_; }
  // The batch whose solution ended the sum, if one did.
  const std::optional<BatchOutcome>& solution_batch() const { return solution_batch_; }

 private:
  std::map<std::int64_t, BatchOutcome> waiting_;  // arrived before an earlier batch
  std::int64_t next_ = 0;                         // the batch to add up next
  std::optional<std::int64_t> batches_;           // how many exist, once known
  WideCount visits_ = 0;
  std::size_t units_ = 0;
  std::optional<BatchOutcome> solution_batch_;
  std::optional<OrderedUnit> latest_unit_;
  bool done_ = false;
};
