#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "batch_sum.h"
#include "checkpoint.h"
#include "count.h"
#include "unit_generator.h"

// A part of the search tree: the subtree below one node, numbered in search order.
struct Part {
  std::int64_t sequence = 0;
  std::vector<Column> path;  // the node's columns, rows 0 up
};

// What counting a part found.
struct PartCount {
  std::int64_t sequence = 0;
  Count count;         // below the part's node; the solution's columns of every row, when found
  double seconds = 0;  // how long its rank counted
};

// Rank 0's account of the search: it hands out parts in search order, adds up their counts
// strictly in that order whatever order they come back in (BatchSum), and knows where the
// search stands, so that it can be checkpointed and resumed. No MPI: values in, values out.
class PartLedger {
 public:
  // Goes on from a checkpoint that has no answer yet, with parts for this many ranks.
  explicit PartLedger(const Checkpoint& start, int ranks = 1);

  // The next part in search order; nothing once the tree is handed out, when a part already
  // known to hold a solution comes before it, or once the sum has overflowed.
  std::optional<Part> next_part();

  // Takes the count of a part handed out, in any order. Parts called off never come back.
  // run_seconds, how long the search has run, sizes the parts that follow (part_policy.h).
  void add(const PartCount& count, double run_seconds);

  // The row visits added up went past most_visits(n): the moves no longer fit in 128 bits. The
  // ledger then takes no more counts, is never done, and its checkpoint stays where it was
  // before the count that overflowed.
  bool overflowed() const { return before_overflow_.has_value(); }

  // The earliest part known to hold a solution: every part after it can be called off.
  std::optional<std::int64_t> first_solution_part() const { return first_solution_part_; }

  // True once the counts are added up to the first solution, or to the end of the tree.
  bool done() const { return sum_.done() && !overflowed(); }
  // Done with the whole tree counted and no solution in it.
  bool no_solution() const { return done() && !sum_.solution_batch(); }
  // It went on from a position part-way through the tree: a search that then ends without a
  // solution was given a position past the first one.
  bool resumed() const { return !start_.position.empty(); }

  // Where the search stands: everything before the resume point added up, or, once done, the
  // answer.
  Checkpoint checkpoint() const;

  // A lower bound of the final move count: every visit added up so far ended in a backtrack.
  WideCount moves_so_far() const;

  std::int32_t part_row() const { return generator_.unit_row(); }
  std::size_t parts_out() const { return handed_out_.size(); }

 private:
  void judge(std::int32_t row, double seconds, double run_seconds);
  // The row visits up to the latest part added up, nothing when they overflow.
  std::optional<WideCount> visits_so_far() const;
  Checkpoint position_checkpoint(WideCount visits, const std::optional<OrderedUnit>& latest) const;

  Checkpoint start_;
  int ranks_;
  UnitGenerator generator_;
  std::int64_t next_sequence_ = 0;
  std::map<std::int64_t, OrderedUnit> handed_out_;  // not yet counted, by sequence
  std::optional<std::int64_t> first_solution_part_;
  BatchSum sum_;
  int judged_parts_ = 0;  // of the current part row, since it was set
  double judged_seconds_ = 0;
  std::optional<Checkpoint> before_overflow_;  // once overflowed
};
