/*
 * Adds up the visits below a run of units up to its first solution in search order. A kernel that
 * doesn't count in lanes goes unit by unit through the ordered walk. One that does first counts
 * the whole run, and that count stands if no solution turns up. Otherwise the run is halved down
 * to the unit with the first solution, which the ordered walk counts again for its exact visits
 * and columns.
 */
#include "batch_counter.h"

#include <cassert>
#include <vector>

#include "lanes.h"
#include "ordered_kernel.h"

namespace {

// The ordered kernel over every unit, added up to the first solution.
std::optional<BatchCount> count_one_by_one(std::int32_t n, std::span<const Unit> units,
                                           const CalledOff& called_off) {
  std::vector<Count> counts(units.size());
  if (!count_in_order(n, units, counts, called_off)) return std::nullopt;
  BatchCount batch;
  // The sum must stop at the first unit with a solution: the walk may have left later units
  // uncounted or half counted.
  for (std::size_t i = 0; i < units.size(); ++i) {
    batch.count.visits += counts[i].visits;
    if (counts[i].found) {
      batch.count.found = true;
      batch.count.columns = counts[i].columns;
      batch.solution_unit = i;
      break;
    }
  }
  return batch;
}

}  // namespace

std::optional<BatchCount> count_batch(std::int32_t n, std::span<const Unit> units, Kernel kernel,
                                      const CalledOff& called_off,
                                      const std::function<void()>& found_solution) {
  assert(kernel_runs_here(kernel));
  if (!counts_in_lanes(kernel)) {
    std::optional<BatchCount> batch = count_one_by_one(n, units, called_off);
    if (batch && batch->solution_unit && found_solution) found_solution();
    return batch;
  }
  const LaneCounter in_lanes = [kernel](std::int32_t board, std::span<const Unit> run,
                                        const CalledOff& stop) {
    return count_in_lanes(kernel, board, run, stop);
  };
  return count_batch_in_lanes(n, units, in_lanes, called_off, found_solution);
}

std::optional<BatchCount> count_batch_in_lanes(std::int32_t n, std::span<const Unit> units,
                                               const LaneCounter& counter,
                                               const CalledOff& called_off,
                                               const std::function<void()>& found_solution) {
  const std::optional<Count> whole = counter(n, units, called_off);
  if (!whole) return std::nullopt;
  if (!whole->found) return BatchCount{*whole, std::nullopt};
  if (found_solution) found_solution();

  // Halve the run that holds the first solution until it is one unit: a first half without a
  // solution counts whole, and the solution lies in the second.
  BatchCount batch;
  std::size_t begin = 0;
  std::size_t end = units.size();
  while (end - begin > 1) {
    // With five units and the first solution in unit 3, the runs counted are [0, 2), [2, 3) and
    // [3, 4), which leaves begin at 3.
    const std::size_t middle = begin + (end - begin) / 2;
    const std::optional<Count> half = counter(n, units.subspan(begin, middle - begin), called_off);
    if (!half) return std::nullopt;
    if (half->found) {
      // This half's visits are dropped, since the lanes stop at whichever solution they meet
      // first.
      end = middle;
    } else {
      batch.count.visits += half->visits;
      begin = middle;
    }
  }
  const std::optional<BatchCount> last = count_one_by_one(n, units.subspan(begin, 1), called_off);
  if (!last) return std::nullopt;
  assert(last->solution_unit.has_value());  // the lanes found a solution in this unit
  batch.count.visits += last->count.visits;
  batch.count.found = true;
  batch.count.columns = last->count.columns;
  // The last count saw a span of one unit, so its own index is 0; begin is the index within units.
  batch.solution_unit = begin;
  return batch;
}
