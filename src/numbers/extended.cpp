// The Extended operations with whole numbers: each unpacks its operands into
// a significand and the exponent of its lowest bit, forms the exact result
// (or enough of it, with a sticky bit for the rest) in 128 bits and rounds it
// once into the format.
#include "numbers/extended.hpp"

#include <bit>

#include "numbers/wide.hpp"

namespace talmoren {

using wide::U128;

namespace {

constexpr std::uint16_t sign_bit = 0x8000;
// The exponent of the lowest significand bit of a denormal (and of the
// smallest normal binade).
constexpr int lowest_exponent = 1 - Extended::exponent_bias - 63;

constexpr std::uint16_t sign_of(bool negative) {
  return negative ? sign_bit : 0;
}

Extended signed_zero(bool negative) {
  return Extended::from_bits(sign_of(negative), 0);
}

Extended infinity(bool negative) {
  return Extended::from_bits(sign_of(negative) | Extended::exponent_all_ones,
                             Extended::integer_bit);
}

// The default NaN of an operation without a defined result.
Extended default_nan() {
  return Extended::from_bits(sign_bit | Extended::exponent_all_ones, 0xC000000000000000ULL);
}

// A NaN operand goes through, made quiet; of two, the one with the larger
// significand.
Extended quiet(Extended x) {
  return Extended::from_bits(x.sign_exponent(), x.significand() | (1ULL << 62));
}
Extended propagate(Extended a, Extended b) {
  if (a.is_nan() && b.is_nan()) return quiet(a.significand() >= b.significand() ? a : b);
  return quiet(a.is_nan() ? a : b);
}

// A finite non-zero value as significand * 2^exponent.
struct Unpacked {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

Unpacked unpack(Extended x) {
  const int biased = x.biased_exponent();
  return {x.signbit(), (biased == 0 ? 1 : biased) - Extended::exponent_bias - 63, x.significand()};
}

// The same with the top significand bit set.
Unpacked unpack_normalized(Extended x) {
  Unpacked u = unpack(x);
  const int shift = std::countl_zero(u.significand);
  u.significand <<= shift;
  u.exponent -= shift;
  return u;
}

// Rounds m * 2^exponent (m not zero), plus less than one unit of m's last
// place when sticky is set, to the nearest Extended, ties to even.
Extended round_pack(bool negative, int exponent, U128 m, bool sticky) {
  const int shift = wide::leading_zeros(m);
  m = wide::shift_left(m, shift);
  exponent -= shift;
  // Bit 127 of m now weighs 2^(exponent + 127).
  int biased = exponent + 127 + Extended::exponent_bias;
  std::uint64_t significand = 0;
  bool half = false;
  bool rest = sticky;
  if (biased >= 1) {
    significand = m.hi;
    half = (m.lo >> 63) != 0;
    rest = rest || (m.lo << 1) != 0;
  } else {
    // Below the normal range the lowest bit weighs 2^lowest_exponent.
    const int drop = lowest_exponent - exponent;  // at least 65
    biased = 0;
    if (drop <= 128) {
      significand = wide::shift_right(m, drop).lo;
      half = wide::bit(m, drop - 1);
      rest = rest || wide::low_bits_set(m, drop - 1);
    } else {
      rest = true;
    }
  }
  if (half && (rest || (significand & 1U) != 0)) {
    ++significand;
    if (significand == 0) {
      significand = Extended::integer_bit;
      ++biased;
    } else if (biased == 0 && significand == Extended::integer_bit) {
      biased = 1;  // rounded up into the smallest normal
    }
  }
  if (biased >= Extended::exponent_all_ones) return infinity(negative);
  if (significand == 0) return signed_zero(negative);
  return Extended::from_bits(static_cast<std::uint16_t>(sign_of(negative) | biased), significand);
}

Extended add_signed(Extended a, Extended b, bool negate_b) {
  if (a.is_nan() || b.is_nan()) return propagate(a, b);
  if (negate_b) b = -b;
  if (a.is_inf() || b.is_inf()) {
    if (a.is_inf() && b.is_inf() && a.signbit() != b.signbit()) return default_nan();
    return a.is_inf() ? a : b;
  }
  if (a.is_zero() && b.is_zero()) return signed_zero(a.signbit() && b.signbit());
  if (a.is_zero()) return b;
  if (b.is_zero()) return a;

  Unpacked x = unpack(a);
  Unpacked y = unpack(b);
  if (x.exponent < y.exponent) {
    const Unpacked t = x;
    x = y;
    y = t;
  }
  // x has the larger exponent; when the exponents differ it is normal and
  // larger in magnitude. Both go to the top of 128 bits, y shifted down by
  // the difference with what falls out kept as sticky.
  const int distance = x.exponent - y.exponent;
  const int exponent = x.exponent - 64;
  const U128 mx{x.significand, 0};
  const U128 my_full{y.significand, 0};
  const U128 my = wide::shift_right(my_full, distance);
  const bool sticky = wide::low_bits_set(my_full, distance);

  if (x.negative == y.negative) {
    U128 sum = wide::add(mx, my);
    if (wide::less(sum, mx)) {
      // A carry out of bit 127: one bit down, the lost bit sticky.
      const bool lost = (sum.lo & 1U) != 0;
      sum = wide::shift_right(sum, 1);
      sum.hi |= 1ULL << 63;
      return round_pack(x.negative, exponent + 1, sum, sticky || lost);
    }
    return round_pack(x.negative, exponent, sum, sticky);
  }
  if (sticky) {
    // x - (my + d) with 0 < d < 1 is (x - my - 1) + (1 - d).
    return round_pack(x.negative, exponent, wide::sub(wide::sub(mx, my), U128{0, 1}), true);
  }
  if (mx == my) return signed_zero(false);
  if (wide::less(mx, my)) return round_pack(y.negative, exponent, wide::sub(my, mx), false);
  return round_pack(x.negative, exponent, wide::sub(mx, my), false);
}

}  // namespace

Extended Extended::from_double(double d) {
  const auto b = std::bit_cast<std::uint64_t>(d);
  const bool negative = (b >> 63) != 0;
  const auto exponent = static_cast<int>((b >> 52) & 0x7FFU);
  const std::uint64_t fraction = b & 0xFFFFFFFFFFFFFULL;
  if (exponent == 0x7FF) {
    const Extended x =
        from_bits(sign_of(negative) | exponent_all_ones, integer_bit | (fraction << 11));
    return fraction != 0 ? quiet(x) : x;
  }
  if (exponent == 0) {
    if (fraction == 0) return signed_zero(negative);
    return round_pack(negative, -1074, U128{0, fraction}, false);
  }
  return from_bits(
      static_cast<std::uint16_t>(sign_of(negative) | (exponent - 1023 + exponent_bias)),
      integer_bit | (fraction << 11));
}

Extended Extended::from_int64(std::int64_t i) {
  const bool negative = i < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
  const Extended x = from_uint64(magnitude);
  return negative ? -x : x;
}

Extended Extended::from_uint64(std::uint64_t u) {
  if (u == 0) return {};
  return round_pack(false, 0, U128{0, u}, false);
}

Extended Extended::scaled(std::uint64_t m, int e) {
  if (m == 0) return {};
  return round_pack(false, e, U128{0, m}, false);
}

namespace ext {

Extended add(Extended a, Extended b) {
  return add_signed(a, b, false);
}

Extended sub(Extended a, Extended b) {
  return add_signed(a, b, true);
}

Extended mul(Extended a, Extended b) {
  if (a.is_nan() || b.is_nan()) return propagate(a, b);
  const bool negative = a.signbit() != b.signbit();
  if (a.is_inf() || b.is_inf()) {
    if (a.is_zero() || b.is_zero()) return default_nan();
    return infinity(negative);
  }
  if (a.is_zero() || b.is_zero()) return signed_zero(negative);
  const Unpacked x = unpack(a);
  const Unpacked y = unpack(b);
  return round_pack(negative, x.exponent + y.exponent, wide::multiply(x.significand, y.significand),
                    false);
}

Extended div(Extended a, Extended b) {
  if (a.is_nan() || b.is_nan()) return propagate(a, b);
  const bool negative = a.signbit() != b.signbit();
  if (a.is_inf()) return b.is_inf() ? default_nan() : infinity(negative);
  if (b.is_inf()) return signed_zero(negative);
  if (b.is_zero()) return a.is_zero() ? default_nan() : infinity(negative);
  if (a.is_zero()) return signed_zero(negative);
  const Unpacked x = unpack_normalized(a);
  const Unpacked y = unpack_normalized(b);
  // 128 quotient bits, the first one set, and the remainder as sticky.
  std::uint64_t u1 = x.significand;
  std::uint64_t u0 = 0;
  int exponent = x.exponent - y.exponent - 128;
  if (x.significand >= y.significand) {
    u1 = x.significand >> 1;
    u0 = x.significand << 63;
    exponent = x.exponent - y.exponent - 127;
  }
  const wide::QuotientRemainder first = wide::divide(u1, u0, y.significand);
  const wide::QuotientRemainder second = wide::divide(first.remainder, 0, y.significand);
  return round_pack(negative, exponent, U128{first.quotient, second.quotient},
                    second.remainder != 0);
}

Extended sqrt(Extended x) {
  if (x.is_nan()) return quiet(x);
  if (x.is_zero()) return x;
  if (x.signbit()) return default_nan();
  if (x.is_inf()) return x;
  const Unpacked u = unpack_normalized(x);
  // s = m * 2^k with k + exponent even and s in [2^126, 2^128), so that its
  // whole square root has exactly 64 bits.
  const int k = ((u.exponent - 63) % 2 == 0) ? 63 : 64;
  U128 s = wide::shift_left(U128{0, u.significand}, k);
  U128 root{};
  U128 remainder{};
  for (int i = 0; i < 64; ++i) {
    remainder = wide::shift_left(remainder, 2);
    remainder.lo |= s.hi >> 62;
    s = wide::shift_left(s, 2);
    root = wide::shift_left(root, 1);
    const U128 trial = wide::add(wide::shift_left(root, 1), U128{0, 1});
    if (!wide::less(remainder, trial)) {
      remainder = wide::sub(remainder, trial);
      root.lo |= 1U;
    }
  }
  // remainder = s - root^2; the root lies at or above root + 1/2 exactly
  // when remainder > root (the square root of a whole number is never a
  // half).
  const int exponent = (u.exponent - k) / 2;
  std::uint64_t r = root.lo;
  if (wide::less(root, remainder)) {
    ++r;
    if (r == 0) return round_pack(false, exponent + 64, U128{0, 1}, false);
  }
  return round_pack(false, exponent, U128{0, r}, false);
}

Extended floor(Extended x) {
  if (!x.is_finite() || x.is_zero()) return x;
  const int biased = x.biased_exponent();
  const int whole_bits = biased - Extended::exponent_bias + 1;  // bits at or above 2^0
  if (whole_bits >= 64) return x;
  if (whole_bits <= 0) return x.signbit() ? Extended(-1) : Extended();
  const std::uint64_t fraction_mask = ~0ULL >> whole_bits;
  const std::uint64_t whole = x.significand() & ~fraction_mask;
  if (!x.signbit() || (x.significand() & fraction_mask) == 0) {
    return Extended::from_bits(x.sign_exponent(), whole);
  }
  // A negative value with a fraction: one more in magnitude.
  const U128 next = wide::add(U128{0, whole}, U128{0, 1ULL << (64 - whole_bits)});
  return round_pack(true, biased - Extended::exponent_bias - 63, next, false);
}

namespace {

// x rounded to a binary format with `precision` significand bits whose
// smallest normal exponent is `min_exponent`: the fields as
// (biased exponent, fraction) with the given bias; max_biased is infinity.
struct BinaryFields {
  bool negative;
  std::uint64_t biased;
  std::uint64_t fraction;
};

BinaryFields round_to_binary(Extended x, int precision, int min_exponent, int bias,
                             int max_biased) {
  const bool negative = x.signbit();
  const std::uint64_t top = 1ULL << (precision - 1);
  if (x.is_nan()) {
    return {negative, static_cast<std::uint64_t>(max_biased),
            top >> 1 | ((x.significand() << 1) >> (65 - precision))};
  }
  if (x.is_inf()) return {negative, static_cast<std::uint64_t>(max_biased), 0};
  if (x.is_zero()) return {negative, 0, 0};
  const Unpacked u = unpack_normalized(x);
  const int lead = u.exponent + 63;
  // The exponent of the lowest kept bit.
  int low = (lead >= min_exponent ? lead : min_exponent) - (precision - 1);
  const int drop = low - u.exponent;  // at least 64 - precision
  std::uint64_t kept = 0;
  bool half = false;
  bool rest = false;
  if (drop < 64) {
    kept = u.significand >> drop;
    half = ((u.significand >> (drop - 1)) & 1U) != 0;
    rest = (u.significand << (65 - drop)) != 0;
  } else if (drop == 64) {
    half = true;  // the top bit is set
    rest = (u.significand << 1) != 0;
  }
  if (half && (rest || (kept & 1U) != 0)) {
    ++kept;
    if (kept == top << 1) {
      kept = top;
      ++low;
    }
  }
  if (kept == 0) return {negative, 0, 0};
  if (kept < top) return {negative, 0, kept};  // denormal
  const int biased = low + (precision - 1) + bias;
  if (biased >= max_biased) return {negative, static_cast<std::uint64_t>(max_biased), 0};
  return {negative, static_cast<std::uint64_t>(biased), kept - top};
}

}  // namespace

Single to_single(Extended x) {
  const BinaryFields f = round_to_binary(x, 24, -126, 127, 255);
  return std::bit_cast<Single>(
      static_cast<std::uint32_t>((f.negative ? 1ULL << 31 : 0) | (f.biased << 23) | f.fraction));
}

double to_double(Extended x) {
  const BinaryFields f = round_to_binary(x, 53, -1022, 1023, 2047);
  return std::bit_cast<double>((f.negative ? 1ULL << 63 : 0) | (f.biased << 52) | f.fraction);
}

Order compare(Extended a, Extended b) {
  if (a.is_nan() || b.is_nan()) return Order::unordered;
  if (a.is_zero() && b.is_zero()) return Order::equal;
  if (a == b) return Order::equal;
  if (a.signbit() != b.signbit()) return a.signbit() ? Order::less : Order::greater;
  // Same sign: the fields order the magnitudes.
  const U128 ma{a.biased_exponent(), a.significand()};
  const U128 mb{b.biased_exponent(), b.significand()};
  const bool smaller = wide::less(ma, mb);
  return smaller != a.signbit() ? Order::less : Order::greater;
}

WholeQuotient remainder(Extended a, Extended b) {
  if (compare(a, b) == Order::less) return {0, a};
  const Unpacked x = unpack_normalized(a);
  const Unpacked y = unpack_normalized(b);
  // a / b = (mx * 2^(ex - ey)) / my: long division, up to 63 bits at a time.
  const wide::QuotientRemainder start = wide::divide(0, x.significand, y.significand);
  std::uint64_t quotient = start.quotient;
  std::uint64_t rest = start.remainder;
  int left = x.exponent - y.exponent;  // at least 0, since a >= b
  while (left > 0) {
    const int step = left < 63 ? left : 63;
    const wide::QuotientRemainder next =
        wide::divide(rest >> (64 - step), rest << step, y.significand);
    quotient = (quotient << step) | next.quotient;
    rest = next.remainder;
    left -= step;
  }
  if (rest == 0) return {quotient, Extended()};
  return {quotient, round_pack(false, y.exponent, U128{0, rest}, false)};
}

}  // namespace ext
}  // namespace talmoren
