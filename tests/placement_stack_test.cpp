/*
 * Exercises the stack's last-in, first-out order and its count, then clearing and reuse.
 */
#include "placement_stack.h"

#include <gtest/gtest.h>

TEST(PlacementStack, PopReturnsPushesInReverseOrder) {
  PlacementStack stack(50);
  stack.push({2, 5});
  const Placement single = stack.pop();
  EXPECT_EQ(single.row, 2);
  EXPECT_EQ(single.column, 5);
  EXPECT_EQ(stack.count(), 0);

  // The pushes start again on a stack emptied by pop(), so the count must reach 3, not 4.
  stack.push({0, 1});
  stack.push({1, 3});
  stack.push({2, 0});
  EXPECT_EQ(stack.count(), 3);
  for (const Placement expected : {Placement{2, 0}, Placement{1, 3}, Placement{0, 1}}) {
    const Placement popped = stack.pop();
    EXPECT_EQ(popped.row, expected.row);
    EXPECT_EQ(popped.column, expected.column);
  }
  EXPECT_EQ(stack.count(), 0);
}

TEST(PlacementStack, ClearEmptiesAndNextPushStoresAtTheBottom) {
  PlacementStack stack(50);
  stack.push({0, 0});
  stack.push({1, 2});
  stack.clear();
  EXPECT_EQ(stack.count(), 0);
  // Index 0 is the bottom: {7, 9} must replace {0, 0} there, while the capacity stays 50.
  stack.push({7, 9});
  EXPECT_EQ(stack.count(), 1);
  EXPECT_EQ(stack.at(0).row, 7);
  EXPECT_EQ(stack.at(0).column, 9);
  EXPECT_EQ(stack.capacity(), 50);
}
