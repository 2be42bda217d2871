// Counts beyond 64 bits: written and read back exactly, and narrowed only when they fit.
#include "wide_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "count.h"

namespace {

// Checks a 128-bit unsigned count, held as a high and a low 64-bit word, against known decimal
// strings, hand-worked word pairs and, where the compiler has one, a native 128-bit integer.
// Values cluster where a word fills up or empties, since a lost carry or a dropped high word shows
// there. The round trip through decimal text comes first, and later tests use the same text
// conversion to print failures and to compare move counts. The constant below has high word 1 and
// low word 0, so code that looked only at the low word would take it for zero.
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
    // Stops the test here when nothing was read, because the next line dereferences the optional.
    ASSERT_TRUE(back) << c.digits;
    EXPECT_TRUE(*back == c.count) << c.digits;
  }
}

// The words carry and borrow into each other, and wrap modulo 2^128 as unsigned integers do.
TEST(WideCount, ArithmeticAcrossTheWords) {
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  constexpr WideCount kMost = WideCount::max();
  struct Case {
    const char* name;
    WideCount got;
    WideCount expected;
  };
  // Expected words can be worked by hand. For the cross products, (2 * 2^64 + 3) * (5 * 2^64 + 7)
  // leaves 14 + 15 = 29 in the high word and 21 in the low one, while 10 * 2^128 wraps away. For
  // the division by 51, each byte 0xff gives 0x05.
  const Case cases[] = {
      {"2^64 - 1 + 1", WideCount{kAll} + 1, kTwoToThe64},
      {"a carry from the low word", WideCount::from_words(3, kAll) + 2,
       WideCount::from_words(4, 1)},
      {"2^64 - 1", kTwoToThe64 - 1, WideCount{kAll}},
      {"a borrow from the high word", WideCount::from_words(4, 1) - 2,
       WideCount::from_words(3, kAll)},
      {"2^128 - 1 + 1 wraps", kMost + 1, 0},
      {"0 - 1 wraps", WideCount{0} - 1, kMost},
      {"a negative integer wraps", WideCount{-1}, kMost},
      {"the low words' product", WideCount{kAll} * kAll, WideCount::from_words(kAll - 1, 1)},
      {"a product beyond 2^128 wraps", kTwoToThe64 * kTwoToThe64, 0},
      {"the cross products", WideCount::from_words(2, 3) * WideCount::from_words(5, 7),
       WideCount::from_words(2 * 7 + 3 * 5, 21)},
      {"2^128 - 1 by 51", kMost / 51,
       WideCount::from_words(0x0505050505050505, 0x0505050505050505)},
      {"by a divisor of 33 bits", WideCount::from_words(1, 0) / (WideCount{1} << 32),
       WideCount{1} << 32},
      {"by a divisor of two words", kMost / WideCount::from_words(1, 0), WideCount{kAll}},
      {"the remainder of two words", kMost % WideCount::from_words(1, 0), WideCount{kAll}},
      {"shifts across the words", (WideCount{kAll} << 4) >> 8, WideCount{0x0fffffffffffffff}},
      {"a shift by 128", kMost << 128, 0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.got == c.expected)
        << c.name << ": " << to_decimal(c.got) << " instead of " << to_decimal(c.expected);
  }
  // In both comparisons the low words alone would give the opposite order, so the high word has to
  // decide.
  EXPECT_LT(WideCount{kAll}, kTwoToThe64);
  EXPECT_GT(WideCount::from_words(1, 0), WideCount::from_words(0, kAll));
  // Doubles between 2^65 and 2^66 lie 8192 apart, so the 5 is rounded away on both sides and both
  // come to exactly 3 * 2^64.
  EXPECT_EQ(static_cast<double>(kTwoToThe64 * 3 + 5), 3 * 18446744073709551616.0 + 5);
}

#ifdef __SIZEOF_INT128__
// Where the compiler has a 128-bit integer, it is the reference for many operands of every
// width.
TEST(WideCount, AgreesWithTheCompilersOwnOneHundredTwentyEightBits) {
  __extension__ using Native = unsigned __int128;
  // The high word is widened before the shift; shifting a 64-bit value by 64 would be undefined.
  const auto native = [](WideCount count) { return Native{count.high()} << 64 | count.low(); };
  std::mt19937_64 random(20270103);
  const auto operand = [&] {
    // Draws a width from 0 to 128 first, so that short operands come up as often as long ones;
    // plain random words would nearly always fill both.
    const int bits = static_cast<int>(random() % 129);
    const WideCount all = WideCount::from_words(random(), random());
    // Keeps the top bits of the random value, so the operand is below 2^bits: a width of 5 shifts
    // by 123 and leaves 0 to 31.
    return bits == 0 ? WideCount{0} : all >> (128 - bits);
  };
  for (int i = 0; i < 20000; ++i) {
    const WideCount a = operand();
    const WideCount b = operand();
    EXPECT_TRUE(native(a + b) == native(a) + native(b));
    EXPECT_TRUE(native(a - b) == native(a) - native(b));
    EXPECT_TRUE(native(a * b) == native(a) * native(b));
    EXPECT_EQ(a < b, native(a) < native(b));
    // Zero does come up, from width 0 and from about half the draws of width 1, and dividing the
    // native integer by it would be undefined.
    if (b != 0) {
      EXPECT_TRUE(native(a / b) == native(a) / native(b))
          << to_decimal(a) << " / " << to_decimal(b);
      EXPECT_TRUE(native(a % b) == native(a) % native(b))
          << to_decimal(a) << " % " << to_decimal(b);
    }
  }
}
#endif

TEST(WideCount, OnlyPlainDigitsWithinOneHundredTwentyEightBitsAreRead) {
  // The last text is 2^128, one more than the largest count read back in the first test. A lone
  // "0" is read there, but "00" and "01" are refused here.
  for (const char* text : {"", "-1", "+1", "01", "00", " 1", "1 ", "1e3", "12a",
                           "340282366920938463463374607431768211456"}) {
    EXPECT_FALSE(from_decimal(text)) << '"' << text << '"';
  }
}

TEST(WideCount, NarrowsToSixtyFourBitsOnlyWhenItFits) {
  const auto most = static_cast<WideCount>(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(to_int64(most), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(to_int64(0), 0);
  // 2^63 would still fit an unsigned 64-bit word, so the limit is the signed one. 2^64 has a zero
  // low word, and plain truncation would return 0 for it.
  EXPECT_FALSE(to_int64(most + 1));
  EXPECT_FALSE(to_int64(kTwoToThe64));
}

// A solution reached after more row visits than 64 bits hold still gets its exact moves: n + 1
// per visit that failed, and the tests of the final path.
TEST(WideCount, MovesOfASolutionBeyondSixtyFourBits) {
  Columns columns{};
  // Column 1 counted from 0 costs two tests in each row, columns 0 and 1, hence 50 * 2 below. The
  // queens share a column, so this is no real solution; the expected count needs only the column
  // numbers.
  for (std::int32_t row = 0; row < 50; ++row) columns[static_cast<std::size_t>(row)] = 1;
  const WideCount visits = kTwoToThe64 + 49;  // 2^64 failed visits, then the final path
  EXPECT_EQ(to_decimal(moves_to_solution(50, visits, columns)),
            to_decimal(kTwoToThe64 * 51 + 50 * 2));
  // Pins the expected sum to a literal, so the check above does not rest on the wide arithmetic
  // alone.
  EXPECT_EQ(to_decimal(kTwoToThe64 * 51 + 100), "940783947759187132516");
}

}  // namespace
