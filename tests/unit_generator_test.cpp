// Units cut the tree at any rows, moved at any time, and still cover it exactly once, in
// search order: the count up to the first solution, and the solution, come out the same.
#include "unit_generator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ordered_kernel.h"

namespace {

struct UpToTheFirstSolution {
  std::int64_t visits = 0;  // above and below the units
  std::vector<std::int32_t> columns;
};

// Hands out every unit, moving the unit row by the schedule after each one, and counts below
// each with the ordered kernel up to the first solution.
UpToTheFirstSolution walk(std::int32_t n, const std::vector<std::int32_t>& rows) {
  UnitGenerator generator(n, rows[0]);
  OrderedUnit unit;
  std::int64_t below = 0;
  for (std::size_t i = 1; generator.next(unit); ++i) {
    std::vector<Count> count(1);
    count_in_order(n, std::span(&unit.unit, 1), count, [] { return false; });
    below += count[0].visits;
    if (count[0].found) {
      UpToTheFirstSolution result{unit.visits_before + below, {}};
      for (std::int32_t row = 0; row < n; ++row) {
        result.columns.push_back(row < unit.row ? unit.columns[row] : count[0].columns[row]);
      }
      return result;
    }
    generator.set_unit_row(rows[i % rows.size()]);
  }
  return {};
}

TEST(UnitGenerator, AnyRowsAtAnyTimeGiveTheSameCountAndSolution) {
  for (const std::int32_t n : {6, 8, 13, 16, 20}) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const UpToTheFirstSolution fixed = walk(n, {n / 2});
    ASSERT_EQ(fixed.columns.size(), static_cast<std::size_t>(n));
    // Up and down by one, jumps to the top and the bottom, and a row held for a while.
    for (const std::vector<std::int32_t>& rows :
         {std::vector<std::int32_t>{1, 2, 3, n - 2, n - 3}, std::vector<std::int32_t>{n - 2, 1},
          std::vector<std::int32_t>{2, 2, 2, 3, 3, 3, 2, 1, 1}}) {
      const UpToTheFirstSolution moving = walk(n, rows);
      EXPECT_EQ(moving.visits, fixed.visits);
      EXPECT_EQ(moving.columns, fixed.columns);
    }
  }
}

// A walk that begins after any unit hands out the rest of the units exactly as the whole walk
// does, with its visits counted from there.
// The whole walk is walked again beside each walk after a unit rather than kept: at N = 14 it
// has more units than a 32-bit program has room for.
TEST(UnitGenerator, AWalkAfterAUnitGoesOnAsTheWholeWalkDoes) {
  for (const std::int32_t n : {6, 9, 14}) {
    for (std::int32_t row = 1; row <= n - 2; row += 3) {
      SCOPED_TRACE("N = " + std::to_string(n) + ", row " + std::to_string(row));
      UnitGenerator counting(n, row);
      std::size_t units = 0;
      for (OrderedUnit unit; counting.next(unit);) ++units;
      for (std::size_t from = 0; from < units; from += 1 + units / 7) {
        UnitGenerator whole(n, row);
        OrderedUnit start;
        for (std::size_t i = 0; i <= from; ++i) ASSERT_TRUE(whole.next(start));
        UnitGenerator rest = UnitGenerator::after(
            n, row, std::span(start.columns).first(static_cast<std::size_t>(start.row)));
        std::size_t i = from + 1;
        for (OrderedUnit unit; rest.next(unit); ++i) {
          OrderedUnit expected;
          ASSERT_TRUE(whole.next(expected));
          EXPECT_EQ(unit.columns, expected.columns);
          EXPECT_EQ(unit.visits_before, expected.visits_before - start.visits_before);
        }
        OrderedUnit beyond;
        EXPECT_FALSE(whole.next(beyond));
        EXPECT_EQ(i, units);
        EXPECT_EQ(rest.visits(), counting.visits() - start.visits_before);
      }
    }
  }
}

TEST(UnitGenerator, NodeOfPathRefusesQueensThatAttackOrStandOffTheBoard) {
  EXPECT_TRUE(node_of_path(8, std::vector<Column>{0, 4, 7, 5, 2, 6, 1, 3}));
  EXPECT_TRUE(node_of_path(8, std::vector<Column>{}));
  for (const std::vector<Column>& path :
       {std::vector<Column>{0, 0}, std::vector<Column>{0, 1}, std::vector<Column>{3, 2},
        std::vector<Column>{8}, std::vector<Column>{-1}, std::vector<Column>(9, 0)}) {
    EXPECT_FALSE(node_of_path(8, path)) << testing::PrintToString(path);
  }
}

}  // namespace
