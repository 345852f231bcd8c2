// The Extended format as a value of its own, the same bits on every machine:
// 1 sign bit, a 15-bit exponent biased by 16383 and a 64-bit significand with
// an explicit integer bit (the 80-bit double-extended format). Its operations
// are computed with whole numbers and rounded once, to nearest with ties to
// even, with gradual underflow and signed zeros; nothing here depends on the
// host's floating-point types beyond the IEEE layout of float and double.
//
// These are the plain IEEE operations: an overflow gives an infinity and an
// operation without a defined result gives the default NaN (sign set,
// exponent all ones, significand C000000000000000). The checked steps of the
// calculator, which turn those into faults, are in numeric.hpp.
#pragma once

#include <bit>
#include <cstdint>

namespace talmoren {

using Single = float;

class Extended {
 public:
  static constexpr std::uint16_t exponent_bias = 16383;
  static constexpr std::uint16_t exponent_all_ones = 0x7FFF;
  static constexpr std::uint64_t integer_bit = 1ULL << 63;

  constexpr Extended() = default;
  // Every Single and every small whole number is exactly an Extended.
  constexpr Extended(Single s);
  constexpr Extended(int i);

  // The value with these fields: sign and exponent in the top 16 bits.
  static constexpr Extended from_bits(std::uint16_t sign_exponent, std::uint64_t significand) {
    Extended x;
    x.sign_exponent_ = sign_exponent;
    x.significand_ = significand;
    return x;
  }
  // Exact conversions: every double and every 64-bit whole number fits.
  static Extended from_double(double d);
  static Extended from_int64(std::int64_t i);
  static Extended from_uint64(std::uint64_t u);
  // m * 2^e, rounded once (exact whenever it fits).
  static Extended scaled(std::uint64_t m, int e);

  constexpr std::uint16_t sign_exponent() const { return sign_exponent_; }
  constexpr std::uint64_t significand() const { return significand_; }
  constexpr std::uint16_t biased_exponent() const { return sign_exponent_ & 0x7FFFU; }
  constexpr bool signbit() const { return (sign_exponent_ & 0x8000U) != 0; }
  constexpr bool is_zero() const { return biased_exponent() == 0 && significand_ == 0; }
  constexpr bool is_finite() const { return biased_exponent() != exponent_all_ones; }
  constexpr bool is_inf() const {
    return biased_exponent() == exponent_all_ones && (significand_ << 1) == 0;
  }
  constexpr bool is_nan() const {
    return biased_exponent() == exponent_all_ones && (significand_ << 1) != 0;
  }

  // Sign changes are exact.
  constexpr Extended operator-() const {
    return from_bits(static_cast<std::uint16_t>(sign_exponent_ ^ 0x8000U), significand_);
  }
  constexpr Extended abs() const {
    return from_bits(static_cast<std::uint16_t>(sign_exponent_ & 0x7FFFU), significand_);
  }

  // The same bits (so +0 and -0 differ); the numeric comparisons are
  // ext::compare and the checked ones of arith.
  friend constexpr bool operator==(const Extended&, const Extended&) = default;

 private:
  std::uint64_t significand_ = 0;
  std::uint16_t sign_exponent_ = 0;
};

constexpr Extended::Extended(Single s) {
  const auto b = std::bit_cast<std::uint32_t>(s);
  const auto sign = static_cast<std::uint16_t>((b >> 16) & 0x8000U);
  const std::uint32_t exponent = (b >> 23) & 0xFFU;
  const std::uint64_t fraction = b & 0x7FFFFFU;
  if (exponent == 0xFF) {
    *this = from_bits(static_cast<std::uint16_t>(sign | exponent_all_ones),
                      integer_bit | (fraction << 40));
    if (fraction != 0) significand_ |= 1ULL << 62;  // quiet
  } else if (exponent != 0) {
    *this = from_bits(static_cast<std::uint16_t>(sign | (exponent - 127 + exponent_bias)),
                      integer_bit | (fraction << 40));
  } else if (fraction != 0) {
    // A denormal Single, fraction * 2^-149, is a normal Extended.
    const int shift = std::countl_zero(fraction);  // 41..63
    *this = from_bits(static_cast<std::uint16_t>(sign | (exponent_bias - 149 + 63 - shift)),
                      fraction << shift);
  } else {
    *this = from_bits(sign, 0);
  }
}

constexpr Extended::Extended(int i) {
  if (i == 0) return;
  const bool negative = i < 0;
  const std::uint64_t magnitude = negative
                                      ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(i))
                                      : static_cast<std::uint64_t>(i);
  const int shift = std::countl_zero(magnitude);
  *this = from_bits(static_cast<std::uint16_t>((negative ? 0x8000U : 0U) |
                                               static_cast<unsigned>(exponent_bias + 63 - shift)),
                    magnitude << shift);
}

// The IEEE operations on Extended values.
namespace ext {

Extended add(Extended a, Extended b);
Extended sub(Extended a, Extended b);
Extended mul(Extended a, Extended b);
Extended div(Extended a, Extended b);
Extended sqrt(Extended x);

// Rounded towards minus infinity to a whole number; exact.
Extended floor(Extended x);

// Rounded to the nearest Single or double (ties to even), denormals and
// signed zeros below the normal range, infinity beyond the largest finite.
Single to_single(Extended x);
double to_double(Extended x);

enum class Order { less, equal, greater, unordered };
// Exact; -0 and +0 are equal, a NaN is unordered.
Order compare(Extended a, Extended b);

// For positive finite a and b: the whole quotient of a / b modulo 2^64 and
// the exact remainder a - quotient * b, 0 <= rest < b.
struct WholeQuotient {
  std::uint64_t quotient;
  Extended rest;
};
WholeQuotient remainder(Extended a, Extended b);

}  // namespace ext
}  // namespace talmoren
