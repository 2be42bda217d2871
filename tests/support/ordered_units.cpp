/*
 * Collects units from the generator and reduces the ordered kernel's counts for them to the visits
 * up to the first solution.
 */
#include "support/ordered_units.h"

#include "unit_generator.h"

std::vector<Unit> units_in_order(std::int32_t n, std::int32_t row, std::size_t limit) {
  UnitGenerator generator(n, row);
  std::vector<Unit> units;
  OrderedUnit unit;
  while (units.size() < limit && generator.next(unit)) units.push_back(unit.unit);
  return units;
}

OrderedCounts count_one_by_one(std::int32_t n, const std::vector<Unit>& units) {
  std::vector<Count> counts(units.size());
  OrderedCounts result;
  count_in_order(n, units, counts, [] { return false; });
  result.solution = units.size();
  // Counts after the first solution are dropped: if units[2] holds it, visits ends with three
  // entries and solution is 2.
  for (std::size_t i = 0; i < units.size(); ++i) {
    result.visits.push_back(counts[i].visits);
    if (counts[i].found) {
      result.solution = i;
      result.columns = counts[i].columns;
      break;
    }
  }
  return result;
}
