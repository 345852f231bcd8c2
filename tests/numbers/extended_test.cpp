// Tests of the Extended arithmetic done with whole numbers: its encodings and
// conversions on every machine, and on x86 a differential run against the
// x87 itself (precision control 64 bits, rounding to nearest), which does the
// same IEEE operations in hardware. The long double type serves only as that
// reference, and only there.
//
// The differential run tries TALMOREN_DIFFERENTIAL_COUNT random operand sets
// per operation (default 2,000,000), then every pair of a list of edge values;
// bench/arith_differential.sh runs it with a larger count.
#include "numbers/extended.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "extended_helpers.hpp"
#include "extended_operands.hpp"

namespace talmoren {
namespace {

std::uint32_t bits(Single s) {
  return std::bit_cast<std::uint32_t>(s);
}

// --- Encodings and exact conversions, on every machine -------------------

TEST(ExtendedEncoding, SinglesWidenExactly) {
  struct Case {
    Single s;
    std::uint16_t sign_exponent;
    std::uint64_t significand;
  };
  const std::vector<Case> cases = {
      {1.0F, 0x3FFF, 0x8000000000000000ULL},
      {-2.0F, 0xC000, 0x8000000000000000ULL},
      {0.1F, 0x3FFB, 0xCCCCCD0000000000ULL},
      {3.1416F, 0x4000, 0xC90FF90000000000ULL},
      {0.0F, 0x0000, 0},
      {-0.0F, 0x8000, 0},
      {std::bit_cast<Single>(0x00000001U), 0x3F6A, 0x8000000000000000ULL},  // 2^-149
      {std::bit_cast<Single>(0x007FFFFFU), 0x3F80, 0xFFFFFE0000000000ULL},  // largest denormal
      {std::bit_cast<Single>(0x7F7FFFFFU), 0x407E, 0xFFFFFF0000000000ULL},  // largest Single
      {std::bit_cast<Single>(0x7F800000U), 0x7FFF, 0x8000000000000000ULL},  // infinity
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(bits(c.s));
    const Extended x(c.s);
    EXPECT_EQ(x, Extended::from_bits(c.sign_exponent, c.significand));
    // And back, unchanged.
    EXPECT_EQ(bits(ext::to_single(x)), bits(c.s));
  }
}

TEST(ExtendedEncoding, WholeNumbersAndDoublesWidenExactly) {
  EXPECT_EQ(Extended(0), Extended());
  EXPECT_EQ(Extended(1), Extended::from_bits(0x3FFF, 0x8000000000000000ULL));
  EXPECT_EQ(Extended(-180), Extended::from_bits(0xC006, 0xB400000000000000ULL));
  EXPECT_EQ(Extended::from_int64(INT64_MIN), Extended::from_bits(0xC03E, 0x8000000000000000ULL));
  EXPECT_EQ(Extended::from_uint64(UINT64_MAX), Extended::from_bits(0x403E, UINT64_MAX));
  EXPECT_EQ(Extended::from_uint64(999999999999999999ULL),
            Extended::from_bits(0x403A, 999999999999999999ULL << 4));
  EXPECT_EQ(Extended::from_double(0.1), Extended::from_bits(0x3FFB, 0xCCCCCCCCCCCCD000ULL));
  EXPECT_EQ(Extended::from_double(-0.0), Extended::from_bits(0x8000, 0));
  // The smallest denormal double, 2^-1074, is a normal Extended.
  EXPECT_EQ(Extended::from_double(std::bit_cast<double>(1ULL)), power_of_two(-1074));
  EXPECT_EQ(ext::to_double(power_of_two(-1074)), std::bit_cast<double>(1ULL));
}

TEST(ExtendedEncoding, ScaledRoundsIntoTheDenormalRange) {
  // The smallest denormal, 2^-16445, and half of it, a tie that goes to 0.
  EXPECT_EQ(power_of_two(-16445), Extended::from_bits(0x0000, 1));
  EXPECT_EQ(power_of_two(-16446), Extended());
  EXPECT_EQ(Extended::scaled(3, -16446), Extended::from_bits(0x0000, 2));  // 1.5 ulp: to even
  EXPECT_EQ(power_of_two(-16382), Extended::from_bits(0x0001, 0x8000000000000000ULL));
  EXPECT_EQ(power_of_two(16384), Extended::from_bits(0x7FFF, 0x8000000000000000ULL));  // overflow
}

TEST(ExtendedEncoding, ClassesAndSignChanges) {
  const Extended inf = Extended::from_bits(0x7FFF, 0x8000000000000000ULL);
  const Extended nan = Extended::from_bits(0xFFFF, 0xC000000000000000ULL);
  EXPECT_TRUE(inf.is_inf() && !inf.is_nan() && !inf.is_finite());
  EXPECT_TRUE(nan.is_nan() && !nan.is_inf() && !nan.is_finite());
  EXPECT_TRUE(Extended::from_bits(0x8000, 0).is_zero());
  EXPECT_FALSE(Extended::from_bits(0x0000, 1).is_zero());
  EXPECT_EQ(-Extended(1), Extended(-1));
  EXPECT_EQ((-Extended(1)).abs(), Extended(1));
  EXPECT_EQ(ext::compare(Extended::from_bits(0x8000, 0), Extended()), ext::Order::equal);
  EXPECT_EQ(ext::compare(nan, nan), ext::Order::unordered);
  EXPECT_EQ(ext::compare(-inf, Extended(-1)), ext::Order::less);
}

#if defined(__x86_64__) || defined(__i386__)

// --- Against the x87 ----------------------------------------------------

std::uint64_t bits(double d) {
  return std::bit_cast<std::uint64_t>(d);
}

// The reference runs with precision control 64 bits, rounding to nearest
// and every exception masked, whatever the test runner left.
class X87 : public ::testing::Test {
 protected:
  void SetUp() override {
    __asm__ volatile("fnstcw %0" : "=m"(saved_));
    const std::uint16_t cw = x87_reference_control;
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
  }
  void TearDown() override { __asm__ volatile("fldcw %0" : : "m"(saved_)); }

 private:
  std::uint16_t saved_ = 0;
};

// Two results agree when they have the same bits; a NaN only has to be a
// NaN, since the checked steps fault on any NaN whatever its payload.
bool agree(Extended a, Extended b) {
  return a == b || (a.is_nan() && b.is_nan());
}

std::uint64_t count_from_environment() {
  const char* text = std::getenv("TALMOREN_DIFFERENTIAL_COUNT");
  if (text == nullptr || *text == '\0') return 2000000;
  return std::strtoull(text, nullptr, 10);
}

struct BinaryOperation {
  std::string name;
  std::function<Extended(Extended, Extended)> soft;
  std::function<long double(long double, long double)> hard;
};

TEST_F(X87, BinaryOperationsGiveTheSameBits) {
  const std::vector<BinaryOperation> operations = {
      {"add", ext::add, [](long double a, long double b) { return a + b; }},
      {"sub", ext::sub, [](long double a, long double b) { return a - b; }},
      {"mul", ext::mul, [](long double a, long double b) { return a * b; }},
      {"div", ext::div, [](long double a, long double b) { return a / b; }},
  };
  const std::uint64_t count = count_from_environment();
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    Operands operands(0x5EED0000 + op.name.size() * 7 + static_cast<unsigned char>(op.name[0]));
    std::uint64_t tried = 0;
    std::uint64_t failures = 0;
    auto check = [&](Extended a, Extended b) {
      ++tried;
      const Extended soft = op.soft(a, b);
      const Extended hard = from_x87(op.hard(to_x87(a), to_x87(b)));
      if (!agree(soft, hard) && ++failures <= 10) {
        ADD_FAILURE() << op.name << "(" << fields(a) << ", " << fields(b) << "): " << fields(soft)
                      << " against the x87's " << fields(hard);
      }
    };
    for (std::uint64_t i = 0; i < count; ++i) {
      const auto [a, b] = operands.pair();
      check(a, b);
    }
    // Every pair of edge values, with both signs.
    for (const Extended a : Operands::edge_values()) {
      for (const Extended b : Operands::edge_values()) {
        check(a, b);
        check(-a, b);
        check(a, -b);
        check(-a, -b);
      }
    }
    // Ties of the sum, and products and quotients near the ends of the
    // range, on purpose.
    for (std::uint64_t i = 0; i < count / 8; ++i) {
      const auto [a, b] = tie_pair(operands.random());
      check(a, b);
      const Extended small =
          operands.with_exponent(static_cast<std::uint16_t>(operands.random()() % 64));
      check(small, operands.with_exponent(
                       static_cast<std::uint16_t>(0x3FFF - 64 + operands.random()() % 128)));
      const Extended big =
          operands.with_exponent(static_cast<std::uint16_t>(0x7FFE - operands.random()() % 64));
      check(big, operands.with_exponent(
                     static_cast<std::uint16_t>(0x3FFF - 64 + operands.random()() % 128)));
    }
    std::printf("[ x87      ] %s: %llu operand pairs, %llu different\n", op.name.c_str(),
                static_cast<unsigned long long>(tried), static_cast<unsigned long long>(failures));
    EXPECT_EQ(failures, 0U);
  }
}

struct UnaryOperation {
  std::string name;
  std::function<bool(Extended)> compare;  // true when the two agree
};

TEST_F(X87, UnaryOperationsAndConversionsGiveTheSameBits) {
  const std::vector<UnaryOperation> operations = {
      {"sqrt",
       [](Extended x) { return agree(ext::sqrt(x), from_x87(__builtin_sqrtl(to_x87(x)))); }},
      {"floor",
       [](Extended x) { return agree(ext::floor(x), from_x87(__builtin_floorl(to_x87(x)))); }},
      {"to_single",
       [](Extended x) {
         const Single soft = ext::to_single(x);
         volatile Single hard = static_cast<Single>(to_x87(x));
         return bits(soft) == bits(static_cast<Single>(hard)) ||
                (soft != soft && hard != hard);  // two NaNs
       }},
      {"to_double",
       [](Extended x) {
         const double soft = ext::to_double(x);
         volatile double hard = static_cast<double>(to_x87(x));
         return bits(soft) == bits(static_cast<double>(hard)) || (soft != soft && hard != hard);
       }},
  };
  const std::uint64_t count = count_from_environment();
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    Operands operands(0xF1009 + op.name.size());
    std::uint64_t tried = 0;
    std::uint64_t failures = 0;
    auto check = [&](Extended x) {
      ++tried;
      if (!op.compare(x) && ++failures <= 10) ADD_FAILURE() << op.name << "(" << fields(x) << ")";
    };
    for (std::uint64_t i = 0; i < count; ++i) {
      switch (i % 4) {
        case 0:
          check(operands.any());
          break;
        case 1:
          check(operands.edge());
          break;
        case 2:
          // Around the Single range and its denormals.
          check(operands.with_exponent(
              static_cast<std::uint16_t>(0x3FFF - 160 + operands.random()() % 300)));
          break;
        default:
          // Around the double range, and whole numbers near 2^63.
          check(operands.with_exponent(static_cast<std::uint16_t>(
              operands.random()() % 2 == 0 ? 0x3FFF - 1100 + operands.random()() % 2200
                                           : 0x3FFF + 50 + operands.random()() % 20)));
          break;
      }
    }
    std::printf("[ x87      ] %s: %llu operands, %llu different\n", op.name.c_str(),
                static_cast<unsigned long long>(tried), static_cast<unsigned long long>(failures));
    EXPECT_EQ(failures, 0U);
  }
}

TEST_F(X87, WideningConversionsGiveTheSameBits) {
  std::mt19937_64 random(0xC0FFEE);
  const std::uint64_t count = count_from_environment();
  std::uint64_t failures = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t r = random();
    const auto s = std::bit_cast<Single>(static_cast<std::uint32_t>(r));
    const auto d = std::bit_cast<double>(r);
    const auto i64 = static_cast<std::int64_t>(r >> (random() % 64));
    const std::uint64_t u64 = r >> (random() % 64);
    const bool ok = agree(Extended(s), from_x87(static_cast<long double>(s))) &&
                    agree(Extended::from_double(d), from_x87(static_cast<long double>(d))) &&
                    Extended::from_int64(i64) == from_x87(static_cast<long double>(i64)) &&
                    Extended::from_int64(-i64) == from_x87(static_cast<long double>(-i64)) &&
                    Extended::from_uint64(u64) == from_x87(static_cast<long double>(u64));
    if (!ok && ++failures <= 10) ADD_FAILURE() << "bits " << r;
  }
  std::printf("[ x87      ] from Single, double, int64, uint64: %llu operands each\n",
              static_cast<unsigned long long>(count));
  EXPECT_EQ(failures, 0U);
}

TEST_F(X87, ComparisonsAndRemaindersAgree) {
  Operands operands(0xBEEF);
  const std::uint64_t count = count_from_environment();
  std::uint64_t failures = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto [a, b] = operands.pair();
    const long double x = to_x87(a);
    const long double y = to_x87(b);
    ext::Order expected = ext::Order::unordered;
    if (x < y) expected = ext::Order::less;
    if (x == y) expected = ext::Order::equal;
    if (x > y) expected = ext::Order::greater;
    if (ext::compare(a, b) != expected && ++failures <= 10) {
      ADD_FAILURE() << "compare " << fields(a) << " " << fields(b);
    }
    // The exact remainder of magnitudes, as fmodl's fprem gives it.
    const Extended pa = a.abs();
    const Extended pb = b.abs();
    if (pa.is_finite() && pb.is_finite() && !pa.is_zero() && !pb.is_zero()) {
      const Extended rest = ext::remainder(pa, pb).rest;
      const Extended hard = from_x87(__builtin_fmodl(to_x87(pa), to_x87(pb)));
      if (!(rest == hard) && ++failures <= 10) {
        ADD_FAILURE() << "remainder " << fields(pa) << " " << fields(pb) << ": " << fields(rest)
                      << " against " << fields(hard);
      }
    }
  }
  // The octant count of the reduction: the whole quotient by the Extended
  // pi/4 for magnitudes up to 2^31, where (a - rest) / P is that whole
  // number to well within a half.
  const Extended p = Extended::from_bits(0x3FFE, 0xC90FDAA22168C235ULL);
  for (std::uint64_t i = 0; i < count; ++i) {
    const Extended a =
        operands.with_exponent(static_cast<std::uint16_t>(0x3FFF - 70 + operands.random()() % 102))
            .abs();
    const ext::WholeQuotient q = ext::remainder(a, p);
    const long double r = __builtin_fmodl(to_x87(a), to_x87(p));
    const long double whole = __builtin_roundl((to_x87(a) - r) / to_x87(p));
    if ((!(q.rest == from_x87(r)) || q.quotient != static_cast<std::uint64_t>(whole)) &&
        ++failures <= 10) {
      ADD_FAILURE() << "reduction of " << fields(a);
    }
  }
  std::printf("[ x87      ] compare, remainder: %llu operand pairs; reduction: %llu angles\n",
              static_cast<unsigned long long>(count), static_cast<unsigned long long>(count));
  EXPECT_EQ(failures, 0U);
}

#endif  // x86

}  // namespace
}  // namespace talmoren
