// A 128-bit unsigned whole number made of two 64-bit halves, with the few
// operations the Extended arithmetic and its functions need. The same code on
// every machine: where the compiler has a 128-bit type it only speeds up the
// 64 by 64 bit product.
#pragma once

#include <bit>
#include <cstdint>

namespace talmoren::wide {

struct U128 {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;

  friend constexpr bool operator==(const U128&, const U128&) = default;
};

constexpr bool is_zero(U128 a) {
  return (a.hi | a.lo) == 0;
}

constexpr bool less(U128 a, U128 b) {
  return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
}

constexpr U128 add(U128 a, U128 b) {
  const std::uint64_t lo = a.lo + b.lo;
  return {a.hi + b.hi + (lo < a.lo ? 1U : 0U), lo};
}

// a - b, modulo 2^128.
constexpr U128 sub(U128 a, U128 b) {
  return {a.hi - b.hi - (a.lo < b.lo ? 1U : 0U), a.lo - b.lo};
}

constexpr U128 shift_left(U128 a, int n) {
  if (n == 0) return a;
  if (n >= 128) return {};
  if (n >= 64) return {a.lo << (n - 64), 0};
  return {(a.hi << n) | (a.lo >> (64 - n)), a.lo << n};
}

constexpr U128 shift_right(U128 a, int n) {
  if (n == 0) return a;
  if (n >= 128) return {};
  if (n >= 64) return {0, a.hi >> (n - 64)};
  return {a.hi >> n, (a.lo >> n) | (a.hi << (64 - n))};
}

// Whether any of the lowest n bits is set.
constexpr bool low_bits_set(U128 a, int n) {
  if (n <= 0) return false;
  if (n >= 128) return !is_zero(a);
  if (n >= 64) return a.lo != 0 || (n > 64 && (a.hi << (128 - n)) != 0);
  return (a.lo << (64 - n)) != 0;
}

constexpr bool bit(U128 a, int n) {
  return n >= 64 ? ((a.hi >> (n - 64)) & 1U) != 0 : ((a.lo >> n) & 1U) != 0;
}

// The number of leading zero bits (128 for zero).
constexpr int leading_zeros(U128 a) {
  return a.hi != 0 ? std::countl_zero(a.hi) : 64 + std::countl_zero(a.lo);
}

// The full product of two 64-bit numbers from four 32-bit products: the form
// of machines without a 128-bit type.
constexpr U128 multiply_in_halves(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFFU;
  const std::uint64_t a1 = a >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFFU;
  const std::uint64_t b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0;
  const std::uint64_t p01 = a0 * b1;
  const std::uint64_t p10 = a1 * b0;
  const std::uint64_t p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFU) + (p10 & 0xFFFFFFFFU);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFU)};
}

// The full product of two 64-bit numbers.
constexpr U128 multiply(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ using native = unsigned __int128;
  const native p = static_cast<native>(a) * b;
  return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
  return multiply_in_halves(a, b);
#endif
}

// The top 128 bits of the 256-bit product a * b, rounded down: the product
// of two numbers with 128 fraction bits (or 127, see mul_fixed) loses less
// than one unit of its last place.
constexpr U128 multiply_high(U128 a, U128 b) {
  const U128 ll = multiply(a.lo, b.lo);
  const U128 lh = multiply(a.lo, b.hi);
  const U128 hl = multiply(a.hi, b.lo);
  const U128 hh = multiply(a.hi, b.hi);
  // Bits 64..191 of the sum of the four partial products.
  U128 middle = add(U128{0, ll.hi}, U128{0, lh.lo});
  middle = add(middle, U128{0, hl.lo});
  U128 top = add(hh, U128{0, lh.hi});
  top = add(top, U128{0, hl.hi});
  return add(top, U128{0, middle.hi});
}

// The quotient and remainder of (u1 * 2^64 + u0) / v for u1 < v, so that the
// quotient fits 64 bits; v must have its top bit set. Long division in two
// 32-bit digits, with 64-bit operations only.
struct QuotientRemainder {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

constexpr QuotientRemainder divide(std::uint64_t u1, std::uint64_t u0, std::uint64_t v) {
  constexpr std::uint64_t base = 1ULL << 32;
  const std::uint64_t vn1 = v >> 32;
  const std::uint64_t vn0 = v & 0xFFFFFFFFU;
  const std::uint64_t un1 = u0 >> 32;
  const std::uint64_t un0 = u0 & 0xFFFFFFFFU;

  std::uint64_t q1 = u1 / vn1;
  std::uint64_t rhat = u1 - q1 * vn1;
  while (q1 >= base || q1 * vn0 > base * rhat + un1) {
    --q1;
    rhat += vn1;
    if (rhat >= base) break;
  }
  const std::uint64_t un21 = u1 * base + un1 - q1 * v;

  std::uint64_t q0 = un21 / vn1;
  rhat = un21 - q0 * vn1;
  while (q0 >= base || q0 * vn0 > base * rhat + un0) {
    --q0;
    rhat += vn1;
    if (rhat >= base) break;
  }
  const std::uint64_t remainder = un21 * base + un0 - q0 * v;
  return {q1 * base + q0, remainder};
}

}  // namespace talmoren::wide
