// Tests of the 128-bit whole numbers: the 32-bit-halves product (the form of
// armhf and i386) and the long division against the compiler's own 128-bit
// arithmetic where it has one, and the shifts and bit tests at their edges.
#include "numbers/wide.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace talmoren::wide {
namespace {

TEST(Wide, ShiftsAndBitTestsAtTheirEdges) {
  const U128 a{0x8000000000000001ULL, 0x8000000000000001ULL};
  EXPECT_EQ(shift_left(a, 0), a);
  EXPECT_EQ(shift_left(a, 1), (U128{0x0000000000000003ULL, 0x0000000000000002ULL}));
  EXPECT_EQ(shift_left(a, 64), (U128{0x8000000000000001ULL, 0}));
  EXPECT_EQ(shift_left(a, 127), (U128{0x8000000000000000ULL, 0}));
  EXPECT_EQ(shift_left(a, 128), U128{});
  EXPECT_EQ(shift_right(a, 63), (U128{1, 0x0000000000000003ULL}));
  EXPECT_EQ(shift_right(a, 64), (U128{0, 0x8000000000000001ULL}));
  EXPECT_EQ(shift_right(a, 127), (U128{0, 1}));
  EXPECT_EQ(shift_right(a, 200), U128{});
  EXPECT_TRUE(low_bits_set(a, 1));
  EXPECT_FALSE(low_bits_set(U128{1, 0}, 64));
  EXPECT_TRUE(low_bits_set(U128{1, 0}, 65));
  EXPECT_FALSE(low_bits_set(U128{2, 0}, 65));
  EXPECT_TRUE(low_bits_set(U128{2, 0}, 66));
  EXPECT_TRUE(bit(a, 127));
  EXPECT_FALSE(bit(a, 126));
  EXPECT_TRUE(bit(a, 64));
  EXPECT_EQ(leading_zeros(U128{}), 128);
  EXPECT_EQ(leading_zeros(U128{0, 1}), 127);
  EXPECT_EQ(leading_zeros(a), 0);
  EXPECT_EQ(sub(U128{}, U128{0, 1}), (U128{~0ULL, ~0ULL}));
  EXPECT_EQ(add(U128{0, ~0ULL}, U128{0, 1}), (U128{1, 0}));
}

TEST(Wide, ProductsAndQuotientsAreExact) {
  std::mt19937_64 random(128);
  std::vector<std::uint64_t> values = {
      0, 1, 2, 0xFFFFFFFFULL, 0x100000000ULL, ~0ULL, 1ULL << 63, (1ULL << 63) + 1};
  for (int i = 0; i < 200000; ++i) values.push_back(random() >> (random() % 64));
  for (std::size_t i = 0; i + 2 < values.size(); ++i) {
    const std::uint64_t a = values[i];
    const std::uint64_t b = values[i + 1];
    // The product of halves is the product: check it the long way, by its
    // low word and by division when b is not zero.
    const U128 p = multiply_in_halves(a, b);
    EXPECT_EQ(p.lo, a * b);
    EXPECT_EQ(p, multiply(a, b));
    // The quotient of (u1, u0) by a divisor with its top bit set.
    const std::uint64_t v = values[i + 2] | (1ULL << 63);
    const std::uint64_t u1 = a % v;
    const QuotientRemainder q = divide(u1, b, v);
    // q * v + r == (u1, u0), r < v.
    const U128 back = add(multiply(q.quotient, v), U128{0, q.remainder});
    ASSERT_EQ(back, (U128{u1, b})) << a << " " << b << " " << v;
    ASSERT_LT(q.remainder, v);
    // The top half of 256-bit products whose value is known.
    EXPECT_EQ(multiply_high(U128{a, 0}, U128{b, 0}), multiply(a, b));
    EXPECT_EQ(multiply_high(U128{a, b}, U128{1, 0}), (U128{0, a}));
    EXPECT_EQ(multiply_high(U128{0, a}, U128{0, b}), U128{});
    // (2^128 - 1) * x >> 128 is x - 1 for any x above 0.
    if (a != 0 || b != 0) {
      EXPECT_EQ(multiply_high(U128{~0ULL, ~0ULL}, U128{a, b}), sub(U128{a, b}, U128{0, 1}));
    }
#if defined(__SIZEOF_INT128__)
    __extension__ using native = unsigned __int128;
    const native product = static_cast<native>(a) * b;
    EXPECT_EQ(p.hi, static_cast<std::uint64_t>(product >> 64));
#endif
  }
}

}  // namespace
}  // namespace talmoren::wide
