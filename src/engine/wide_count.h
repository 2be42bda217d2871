#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// Totals that can outgrow 64 bits: the row visits and moves of the largest boards. Nobody knows
// them from N = 48 up, and 2^63 moves is an hour of some 64,000 cores at N = 50; 2^128 is
// beyond the reach of any machine, so sums of these never wrap.
//
// Two 64-bit words rather than a compiler's 128-bit integer, which 32-bit targets don't have:
// one type, the same arithmetic and the same text on every target. Arithmetic is modulo 2^128,
// as unsigned arithmetic is; callers that must not wrap compare against max() first. Totals
// change once per batch of many row visits, never per visit, so nothing hot runs on them.
namespace wide_count_internal {

// The high word of an integer converted to 128 bits: all ones for a negative one.
template <std::integral Integer>
constexpr std::uint64_t sign_words(Integer value) {
  if constexpr (std::is_signed_v<Integer>) {
    return value < 0 ? ~std::uint64_t{0} : 0;
  } else {
    return 0;
  }
}

}  // namespace wide_count_internal

class WideCount {
 public:
  constexpr WideCount() = default;

  // Any integer, converted as the language converts it to an unsigned type: a negative value
  // wraps to 2^128 minus its magnitude.
  template <std::integral Integer>
  constexpr WideCount(Integer value)  // NOLINT(google-explicit-constructor): a count of any width
      : high_(wide_count_internal::sign_words(value)), low_(static_cast<std::uint64_t>(value)) {}

  static constexpr WideCount from_words(std::uint64_t high, std::uint64_t low) {
    WideCount count;
    count.high_ = high;
    count.low_ = low;
    return count;
  }
  static constexpr WideCount max() { return from_words(~std::uint64_t{0}, ~std::uint64_t{0}); }

  constexpr std::uint64_t high() const { return high_; }
  constexpr std::uint64_t low() const { return low_; }

  // The low bits that fit, as the language narrows an unsigned integer.
  template <std::integral Integer>
  explicit constexpr operator Integer() const {
    return static_cast<Integer>(low_);
  }

  // The nearest double but for the last bits of the low word, for rates and short forms.
  explicit constexpr operator double() const {
    constexpr double kTwoToThe64 = 18446744073709551616.0;
    return static_cast<double>(high_) * kTwoToThe64 + static_cast<double>(low_);
  }

  friend constexpr bool operator==(const WideCount&, const WideCount&) = default;
  // The high word is declared first, so the members' order is the numbers' order.
  friend constexpr std::strong_ordering operator<=>(const WideCount&, const WideCount&) = default;

  friend constexpr WideCount operator+(WideCount a, WideCount b) {
    const std::uint64_t low = a.low_ + b.low_;
    const std::uint64_t carry = low < a.low_ ? 1 : 0;
    return from_words(a.high_ + b.high_ + carry, low);
  }

  friend constexpr WideCount operator-(WideCount a, WideCount b) {
    const std::uint64_t borrow = a.low_ < b.low_ ? 1 : 0;
    return from_words(a.high_ - b.high_ - borrow, a.low_ - b.low_);
  }

  friend constexpr WideCount operator*(WideCount a, WideCount b) {
    const WideCount low_product = product(a.low_, b.low_);
    return from_words(low_product.high_ + a.high_ * b.low_ + a.low_ * b.high_, low_product.low_);
  }

  // Division by zero is the caller's fault, as for built-in integers.
  friend constexpr WideCount operator/(WideCount a, WideCount b) {
    WideCount remainder;
    return divide(a, b, remainder);
  }
  friend constexpr WideCount operator%(WideCount a, WideCount b) {
    WideCount remainder;
    divide(a, b, remainder);
    return remainder;
  }

  friend constexpr WideCount operator~(WideCount a) { return from_words(~a.high_, ~a.low_); }

  // Shifts of 128 bits or more leave nothing.
  friend constexpr WideCount operator<<(WideCount a, int bits) {
    if (bits <= 0) return a;
    if (bits >= 128) return {};
    if (bits >= 64) return from_words(a.low_ << (bits - 64), 0);
    return from_words(a.high_ << bits | a.low_ >> (64 - bits), a.low_ << bits);
  }

  friend constexpr WideCount operator>>(WideCount a, int bits) {
    if (bits <= 0) return a;
    if (bits >= 128) return {};
    if (bits >= 64) return from_words(0, a.high_ >> (bits - 64));
    return from_words(a.high_ >> bits, a.low_ >> bits | a.high_ << (64 - bits));
  }

  constexpr WideCount& operator+=(WideCount other) { return *this = *this + other; }
  constexpr WideCount& operator-=(WideCount other) { return *this = *this - other; }
  constexpr WideCount& operator*=(WideCount other) { return *this = *this * other; }
  constexpr WideCount& operator/=(WideCount other) { return *this = *this / other; }

 private:
  // The full 128-bit product of two words, from their 32-bit halves: each partial product and
  // each sum of the middle column fits 64 bits.
  static constexpr WideCount product(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t kHalf = 0xffffffffu;
    const std::uint64_t low_low = (a & kHalf) * (b & kHalf);
    const std::uint64_t high_low = (a >> 32) * (b & kHalf);
    const std::uint64_t low_high = (a & kHalf) * (b >> 32);
    const std::uint64_t high_high = (a >> 32) * (b >> 32);
    const std::uint64_t middle = (low_low >> 32) + (high_low & kHalf) + low_high;
    return from_words(high_high + (high_low >> 32) + (middle >> 32),
                      middle << 32 | (low_low & kHalf));
  }

  // The quotient, and the remainder in `remainder`.
  static constexpr WideCount divide(WideCount a, WideCount b, WideCount& remainder) {
    if (b.high_ == 0 && b.low_ <= 0xffffffffu) {
      // By a divisor of 32 bits, such as the 10 of decimal text: four 32-bit digits, each
      // remainder below the divisor, so every partial dividend fits one word.
      const std::uint64_t divisor = b.low_;
      const std::uint32_t digits[4] = {
          static_cast<std::uint32_t>(a.high_ >> 32), static_cast<std::uint32_t>(a.high_),
          static_cast<std::uint32_t>(a.low_ >> 32), static_cast<std::uint32_t>(a.low_)};
      std::uint64_t quotient[4] = {};
      std::uint64_t left = 0;
      for (int i = 0; i < 4; ++i) {
        const std::uint64_t part = left << 32 | digits[i];
        quotient[i] = part / divisor;
        left = part % divisor;
      }
      remainder = from_words(0, left);
      return from_words(quotient[0] << 32 | quotient[1], quotient[2] << 32 | quotient[3]);
    }
    // Wider divisors: one quotient bit at a time.
    WideCount quotient;
    remainder = 0;
    for (int bit = 127; bit >= 0; --bit) {
      const WideCount doubled = remainder << 1;
      remainder = from_words(doubled.high_, doubled.low_ | ((a >> bit).low_ & 1));
      if (remainder >= b) {
        remainder -= b;
        const WideCount set = WideCount{1} << bit;
        quotient = from_words(quotient.high_ | set.high_, quotient.low_ | set.low_);
      }
    }
    return quotient;
  }

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

// Plain decimal digits, no sign, no separators.
std::string to_decimal(WideCount count);

// The value of plain decimal digits as to_decimal writes them (no sign, no leading zero but in
// "0" itself), or nothing for any other text or a value beyond 128 bits.
std::optional<WideCount> from_decimal(std::string_view digits);

// The count as a signed 64-bit number, or nothing when it does not fit.
std::optional<std::int64_t> to_int64(WideCount count);
