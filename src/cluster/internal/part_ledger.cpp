#include "part_ledger.h"

#include <cassert>

#include "count.h"
#include "part_policy.h"

PartLedger::PartLedger(const Checkpoint& start, int ranks)
    : start_(start),
      ranks_(ranks),
      generator_(UnitGenerator::after(start.n, first_part_row(start.n), start.position)) {
  assert(!start.answer);
  if (start.visits > most_visits(start.n)) before_overflow_ = start;
}

std::optional<Part> PartLedger::next_part() {
  if (overflowed() || first_solution_part_ || sum_.done()) return std::nullopt;
  OrderedUnit unit;
  if (!generator_.next(unit)) {
    sum_.close(next_sequence_);
    return std::nullopt;
  }
  Part part{next_sequence_++, {unit.columns.begin(), unit.columns.begin() + unit.row}};
  handed_out_.emplace(part.sequence, unit);
  return part;
}

void PartLedger::add(const PartCount& part, double run_seconds) {
  const auto out = handed_out_.find(part.sequence);
  assert(out != handed_out_.end());
  const OrderedUnit unit = out->second;
  handed_out_.erase(out);
  if (overflowed()) return;
  if (part.count.found) {
    if (!first_solution_part_ || part.sequence < *first_solution_part_) {
      first_solution_part_ = part.sequence;
    }
  } else {
    judge(unit.row, part.seconds, run_seconds);
  }
  BatchOutcome outcome{part.count, 1, std::nullopt, unit, unit.row};
  if (part.count.found) outcome.solution_unit = unit;
  // Where the search stood, kept in case this count takes the sum past what can be told.
  const WideCount visits = *visits_so_far();
  const std::optional<OrderedUnit> latest = sum_.latest_unit();
  sum_.add(part.sequence, std::move(outcome));
  if (!visits_so_far()) before_overflow_ = position_checkpoint(visits, latest);
}

void PartLedger::judge(std::int32_t row, double seconds, double run_seconds) {
  if (row != generator_.unit_row()) return;
  judged_seconds_ += seconds;
  if (++judged_parts_ < kPartsToJudgeBy) return;
  const std::int32_t next = next_part_row(start_.n, row, judged_seconds_ / judged_parts_,
                                          target_part_seconds(run_seconds, ranks_));
  generator_.set_unit_row(next);
  judged_parts_ = 0;
  judged_seconds_ = 0;
}

std::optional<WideCount> PartLedger::visits_so_far() const {
  const WideCount most = most_visits(start_.n);
  if (start_.visits > most) return std::nullopt;
  WideCount visits = start_.visits;
  // The latest part's visits above it, from where the walk began, and those below every part
  // added up: each is checked, since the sum must never wrap.
  const std::optional<OrderedUnit>& latest = sum_.latest_unit();
  const WideCount above = latest ? static_cast<WideCount>(latest->visits_before) : 0;
  for (const WideCount more : {above, sum_.visits()}) {
    if (more > most - visits) return std::nullopt;
    visits += more;
  }
  return visits;
}

Checkpoint PartLedger::position_checkpoint(WideCount visits,
                                           const std::optional<OrderedUnit>& latest) const {
  Checkpoint checkpoint = start_;
  if (latest) {
    checkpoint.visits = visits;
    checkpoint.position.assign(latest->columns.begin(), latest->columns.begin() + latest->row);
  }
  return checkpoint;
}

Checkpoint PartLedger::checkpoint() const {
  if (before_overflow_) return *before_overflow_;
  const WideCount visits = *visits_so_far();
  const std::optional<BatchOutcome>& batch = sum_.solution_batch();
  if (!batch) return position_checkpoint(visits, sum_.latest_unit());
  // A part is a batch of one unit, so the latest unit added up is the one holding the solution.
  Checkpoint checkpoint = start_;
  checkpoint.visits = visits;
  const std::vector<Column> columns(batch->count.columns.begin(),
                                    batch->count.columns.begin() + start_.n);
  checkpoint.position.clear();
  checkpoint.answer =
      Checkpoint::Answer{columns, moves_to_solution(start_.n, checkpoint.visits, columns)};
  return checkpoint;
}

WideCount PartLedger::moves_so_far() const {
  // Once overflowed, the final count is past 128 bits: the most they hold is still below it.
  if (overflowed()) return WideCount::max();
  return static_cast<WideCount>(start_.n + 1) * checkpoint().visits;
}
