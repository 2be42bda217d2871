// Counts beyond 64 bits: written and read back exactly, and narrowed only when they fit.
#include "wide_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "search_result.h"

namespace {

constexpr WideCount kTwoToThe64 = WideCount{1} << 64;

TEST(WideCount, DecimalBothWaysAcrossTheSixtyFourBitEdge) {
  struct Case {
    WideCount count;
    const char* digits;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {static_cast<WideCount>(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
      {static_cast<WideCount>(std::numeric_limits<std::int64_t>::max()) + 1, "9223372036854775808"},
      {kTwoToThe64, "18446744073709551616"},
      {kTwoToThe64 * 1000 + 5, "18446744073709551616005"},
      {~WideCount{0}, "340282366920938463463374607431768211455"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_decimal(c.count), c.digits);
    const std::optional<WideCount> back = from_decimal(c.digits);
    ASSERT_TRUE(back) << c.digits;
    EXPECT_TRUE(*back == c.count) << c.digits;
  }
}

TEST(WideCount, OnlyPlainDigitsWithinOneHundredTwentyEightBitsAreRead) {
  for (const char* text : {"", "-1", "+1", "01", "00", " 1", "1 ", "1e3", "12a",
                           "340282366920938463463374607431768211456"}) {
    EXPECT_FALSE(from_decimal(text)) << '"' << text << '"';
  }
}

TEST(WideCount, NarrowsToSixtyFourBitsOnlyWhenItFits) {
  const auto most = static_cast<WideCount>(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(to_int64(most), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(to_int64(0), 0);
  EXPECT_FALSE(to_int64(most + 1));
  EXPECT_FALSE(to_int64(kTwoToThe64));
}

// A solution reached after more row visits than 64 bits hold still gets its exact moves: n + 1
// per visit that failed, and the tests of the final path.
TEST(WideCount, MovesOfASolutionBeyondSixtyFourBits) {
  Columns columns{};
  for (std::int32_t row = 0; row < 50; ++row) columns[static_cast<std::size_t>(row)] = 1;
  const WideCount visits = kTwoToThe64 + 49;  // 2^64 failed visits, then the final path
  EXPECT_EQ(to_decimal(moves_to_solution(50, visits, columns)),
            to_decimal(kTwoToThe64 * 51 + 50 * 2));
  EXPECT_EQ(to_decimal(kTwoToThe64 * 51 + 100), "940783947759187132516");
}

}  // namespace
