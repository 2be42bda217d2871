/*
 * Cuts the search tree into numbered parts and turns their counts back into a position and a total
 * of visits. next_part() and add() share handed_out_, which keeps each part's unit until its count
 * returns. The times of counted parts feed back through judge() into the size of later ones.
 */
#include "part_ledger.h"

#include <cassert>

#include "part_policy.h"
#include "search_result.h"

PartLedger::PartLedger(const Checkpoint& start, int ranks)
    : start_(start),
      ranks_(ranks),
      generator_(UnitGenerator::after(start.n, first_part_row(start.n), start.position)) {
  assert(!start.answer);
}

std::optional<Part> PartLedger::next_part() {
  if (first_solution_part_ || sum_.done()) return std::nullopt;
  OrderedUnit unit;
  if (!generator_.next(unit)) {
    // The sequence not used is the number of parts: after parts 0 to 9 the sum is closed at 10.
    sum_.close(next_sequence_);
    return std::nullopt;
  }
  Part part{next_sequence_++, {unit.columns.begin(), unit.columns.begin() + unit.row}};
  handed_out_.emplace(part.sequence, unit);
  return part;
}

void PartLedger::add(const PartCount& count, double run_seconds) {
  const auto out = handed_out_.find(count.sequence);
  assert(out != handed_out_.end());
  const OrderedUnit unit = out->second;
  handed_out_.erase(out);
  if (count.found) {
    if (!first_solution_part_ || count.sequence < *first_solution_part_) {
      first_solution_part_ = count.sequence;
    }
  } else {
    // Only parts without a solution are judged, as one with a solution stops early and its time
    // says little about its size.
    judge(unit.row, count.seconds, run_seconds);
  }
  BatchOutcome outcome{count.visits, 1, std::nullopt, count.columns, unit, unit.row};
  if (count.found) outcome.solution_unit = unit;
  sum_.add(count.sequence, std::move(outcome));
}

void PartLedger::judge(std::int32_t row, double seconds, double run_seconds) {
  // Parts cut at an earlier row may come back after the row has changed; their times don't count
  // for the new one.
  if (row != generator_.unit_row()) return;
  judged_seconds_ += seconds;
  if (++judged_parts_ < kPartsToJudgeBy) return;
  // Four parts of 0.01 s each, one second into a run on one rank, miss a quarter of the 0.1 s
  // target, so the row goes up by one.
  const std::int32_t next = next_part_row(start_.n, row, judged_seconds_ / judged_parts_,
                                          target_part_seconds(run_seconds, ranks_));
  generator_.set_unit_row(next);
  judged_parts_ = 0;
  judged_seconds_ = 0;
}

Checkpoint PartLedger::checkpoint() const {
  // Until something is added up, this copy of the starting point is the result.
  Checkpoint checkpoint = start_;
  if (const std::optional<BatchOutcome>& batch = sum_.solution_batch()) {
    const OrderedUnit& unit = *batch->solution_unit;
    checkpoint.visits = start_.visits + static_cast<WideCount>(unit.visits_before) + sum_.visits();
    const std::vector<Column> columns(batch->solution_columns.begin(),
                                      batch->solution_columns.begin() + start_.n);
    checkpoint.position.clear();
    checkpoint.answer =
        Checkpoint::Answer{columns, moves_to_solution(start_.n, checkpoint.visits, columns)};
    return checkpoint;
  }
  if (const std::optional<OrderedUnit>& latest = sum_.latest_unit()) {
    checkpoint.visits =
        start_.visits + static_cast<WideCount>(latest->visits_before) + sum_.visits();
    checkpoint.position.assign(latest->columns.begin(), latest->columns.begin() + latest->row);
  }
  return checkpoint;
}

WideCount PartLedger::moves_so_far() const {
  // Widened before the product is formed; n = 8 and 100 visits make 900 moves.
  return static_cast<WideCount>(start_.n + 1) * checkpoint().visits;
}
