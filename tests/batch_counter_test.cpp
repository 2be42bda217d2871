// A batch counted in lanes, with the unit of its first solution pinned down by halving, gives
// what the ordered kernel gives alone.
#include "batch_counter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kernels.h"
#include "support/ordered_units.h"

namespace {

// Passed where count_batch asks whether to stop, so a batch always runs to its end and an empty
// result is a failure.
const auto never = [] { return false; };

TEST(BatchCounter, LanesFindTheSameFirstSolutionAsTheOrderedKernel) {
  struct Case {
    int n;
    int row;
  };
  for (const Case c : {Case{8, 2}, Case{13, 4}, Case{20, 8}, Case{24, 12}}) {
    const std::vector<Unit> units = units_in_order(c.n, c.row, 4000);
    const std::size_t solution = count_one_by_one(c.n, units).solution;
    // The windows below are cut around this index, so the solution has to lie within the 4000
    // units generated.
    ASSERT_LT(solution, units.size());
    // Batches with the solution first, last, alone, in the middle, or not at all.
    struct Window {
      std::size_t before;
      std::size_t after;
    };
    // Where nothing is clamped, the last window makes 255 + 1 + 256 = 512 units with the solution
    // at index 255, the last of the first half.
    for (const Window w : {Window{0, 0}, Window{0, 40}, Window{1, 0}, Window{7, 0}, Window{100, 3},
                           Window{255, 256}}) {
      SCOPED_TRACE("N = " + std::to_string(c.n) + ", " + std::to_string(w.before) +
                   " units before the solution, " + std::to_string(w.after) + " after");
      // The indices are unsigned: with the solution at 5 and 100 units wanted before it, the min
      // makes begin 0 instead of wrapping.
      const std::size_t begin = solution - std::min(solution, w.before);
      const std::size_t end = std::min(units.size(), solution + 1 + w.after);
      // Ending at the solution leaves it out, which gives the batch without one; with no units
      // before it, that batch is empty.
      for (const std::size_t last : {end, solution}) {
        const std::span<const Unit> batch(units.data() + begin, last - begin);
        const std::optional<BatchCount> in_order = count_batch(c.n, batch, Kernel::kOrdered, never);
        ASSERT_TRUE(in_order);
        for (const Kernel kernel : lane_kernels_that_run_here()) {
          SCOPED_TRACE(kernel_name(kernel));
          const std::optional<BatchCount> in_lanes = count_batch(c.n, batch, kernel, never);
          ASSERT_TRUE(in_lanes);
          EXPECT_EQ(in_lanes->count.visits, in_order->count.visits);
          EXPECT_EQ(in_lanes->count.found, in_order->count.found);
          EXPECT_EQ(in_lanes->solution_unit, in_order->solution_unit);
          // Compared without a solution too, so both kernels must then leave the same columns
          // here.
          for (int row = c.row; row < c.n; ++row) {
            EXPECT_EQ(in_lanes->count.columns[row], in_order->count.columns[row]) << "row " << row;
          }
        }
      }
    }
  }
}

TEST(BatchCounter, StopsWhenCalledOff) {
  const std::vector<Unit> units = units_in_order(40, 12, 200);
  for (const Kernel kernel : kernels_that_run_here()) {
    // Called off from the first time it is asked, each kernel must return nothing rather than a
    // partial count.
    EXPECT_FALSE(count_batch(40, units, kernel, [] { return true; }).has_value())
        << kernel_name(kernel);
  }
}

}  // namespace
