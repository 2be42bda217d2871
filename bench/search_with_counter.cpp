/*
 * Finds the first solution on one thread by cutting the search tree into units, counting them
 * batch by batch with the given counter, and stopping at the batch that holds the solution. The
 * generator hands out units in search order, and the measured size of each batch's units steers
 * the next batch's size and the row where units start.
 */
#include "search_with_counter.h"

#include <algorithm>
#include <vector>

#include "batch_policy.h"
#include "unit_generator.h"

Count find_first_solution_counting_by(std::int32_t n, const LaneCounter& counter) {
  const auto never = [] { return false; };
  UnitGenerator generator(n, first_unit_row(n, 1));
  std::int64_t unit_visits = kFewestUnitVisits;
  std::size_t units_counted = 0;
  std::int64_t visits = 0;  // below the units of the batches so far
  std::vector<OrderedUnit> batch;
  std::vector<Unit> units;
  for (;;) {
    batch.clear();
    const std::size_t size = batch_size(units_counted, unit_visits);
    const std::int32_t unit_row = generator.unit_row();
    OrderedUnit unit;
    while (batch.size() < size && generator.next(unit)) batch.push_back(unit);
    if (batch.empty()) return Count{.visits = generator.visits() + visits, .found = false};
    units.resize(batch.size());
    std::transform(batch.begin(), batch.end(), units.begin(),
                   [](const OrderedUnit& ordered) { return ordered.unit; });
    // The counting is never told to stop early, and the dereference relies on that.
    const BatchCount counted = *count_batch_in_lanes(n, units, counter, never);
    visits += counted.count.visits;
    if (counted.solution_unit) {
      const OrderedUnit& solution = batch[*counted.solution_unit];
      // The sum already includes this batch, and visits_before adds what the generator walked
      // above the units.
      Count result{.visits = solution.visits_before + visits, .found = true};
      for (std::int32_t row = 0; row < n; ++row) {
        // With a solution unit at row 5, rows 0 to 4 come from the unit and the rest from the
        // counter.
        result.columns[row] =
            row < solution.row ? solution.columns[row] : counted.count.columns[row];
      }
      return result;
    }
    units_counted += batch.size();
    // The unit row and the batches' size follow the units' size, as in the engine's search.
    if (batch.size() >= kUnitsToJudgeBy && unit_row == generator.unit_row()) {
      const std::int64_t mean = counted.count.visits / static_cast<std::int64_t>(batch.size());
      unit_visits = next_unit_visits(mean, unit_visits);
      generator.set_unit_row(next_unit_row(n, unit_row, mean, generator.lowest_unit_row()));
    }
  }
}
