// Tests of the checked Extended arithmetic: the faults and their error
// numbers, the store into a Single at the edges of its range, and the
// functions with their limits and special values.
#include "numbers/numeric.hpp"

#include <gtest/gtest.h>
#include <math.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talmoren {
namespace {

using arith::add;
using arith::div;
using arith::mul;
using arith::sub;
using arith::to_single;

// The error number an evaluation faults with, or nothing if it does not.
std::optional<int> fault_of(const std::function<void()>& evaluation) {
  try {
    evaluation();
  } catch (const Fault& f) {
    return f.error_number;
  }
  return std::nullopt;
}

std::uint32_t bits(Single s) {
  return std::bit_cast<std::uint32_t>(s);
}

// The Extended nearest to pi/4 and pi/2, as the compiler reads them from
// decimal (independent of the hexadecimal constants of the implementation).
constexpr Extended nearest_quarter_pi = 0.78539816339744830961566084581987572104929L;
constexpr Extended nearest_half_pi = 1.57079632679489661923132169163975144209858L;

// |a - b| <= tolerance, compared in Extended (gtest's own check would
// compare doubles and hide the low bits).
::testing::AssertionResult close(Extended a, Extended b, Extended tolerance) {
  if (fabsl(a - b) <= tolerance) return ::testing::AssertionSuccess();
  char text[160];
  snprintf(text, sizeof text, "%.21Lg and %.21Lg differ by %.3Lg, more than %.3Lg", a, b,
           fabsl(a - b), tolerance);
  return ::testing::AssertionFailure() << text;
}
#define EXPECT_CLOSE(a, b, tolerance) EXPECT_TRUE(close((a), (b), (tolerance)))

class NumericTest : public ::testing::Test {
 protected:
  void SetUp() override { put_arithmetic_settings_in_force(); }
};

// --- Arithmetic settings -------------------------------------------------

std::uint16_t control_word() {
  std::uint16_t cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void load_control_word(std::uint16_t cw) {
  __asm__ volatile("fldcw %0" : : "m"(cw));
}

TEST_F(NumericTest, SettingsRestoreExtendedPrecisionAndNearestRounding) {
  // Double precision, rounding upwards: both wrong for the calculator.
  load_control_word(0x0A7F);
  put_arithmetic_settings_in_force();
  EXPECT_EQ(control_word() & 0x0F00, 0x0300) << std::hex << control_word();
  EXPECT_EQ(control_word() & 0x003F, 0x003F) << "exceptions must stay masked";
  // 1 + 2^-60 needs the 64-bit significand; 1 + 2^-64 is a tie that goes
  // to the even neighbour 1, and would be 1 + 2^-63 when rounding upwards.
  EXPECT_EQ(sub(add(1, 0x1p-60L), 1), 0x1p-60L);
  EXPECT_EQ(add(1, 0x1p-64L), 1.0L);
  EXPECT_EQ(add(1, 0x1.8p-63L), 1 + 0x1p-62L);  // tie of odd neighbours
}

TEST_F(NumericTest, FunctionsLeaveTheSettingsAsTheyWere) {
  const std::uint16_t before = control_word();
  EXPECT_EQ(arith::floor(-0.5L), -1);
  EXPECT_EQ(arith::floor(2.5L), 2);
  (void)arith::sin(0x1p30L);
  (void)arith::tan(1.5L);
  (void)arith::pow(50, 2);
  EXPECT_EQ(control_word(), before);
  EXPECT_EQ(fegetround(), FE_TONEAREST);
  // Rounding still goes to nearest after floor has rounded down.
  EXPECT_EQ(div(2, 3), 0.666666666666666666666666666667L);
}

// --- The four operations -------------------------------------------------

struct OperationCase {
  std::string name;
  std::function<Extended()> evaluate;
  std::optional<int> fault;  // the error number, or nothing
  Extended value;            // the exact expected result when no fault
};

TEST_F(NumericTest, OperationsFaultWithTheirErrorNumbers) {
  const Extended big = LDBL_MAX;
  const std::vector<OperationCase> cases = {
      {"0/0 is invalid", [] { return div(0, 0); }, 6, 0},
      {"-0/0 is invalid", [] { return div(-0.0L, 0); }, 6, 0},
      {"0/-0 is invalid", [] { return div(0, -0.0L); }, 6, 0},
      {"x/0", [] { return div(2000, 0); }, 11, 0},
      {"-x/-0", [] { return div(-5, -0.0L); }, 11, 0},
      {"tiny/0", [] { return div(LDBL_TRUE_MIN, 0); }, 11, 0},
      {"mul overflow", [] { return mul(1e4000L, 1e4000L); }, 6, 0},
      {"mul overflow negative", [] { return mul(-1e3000L, 1e3000L); }, 6, 0},
      {"add overflow", [big] { return add(big, big); }, 6, 0},
      {"sub overflow", [big] { return sub(-big, big); }, 6, 0},
      {"div overflow", [big] { return div(big, 0.5L); }, 6, 0},
      {"div by tiny overflows", [] { return div(1, LDBL_TRUE_MIN); }, 6, 0},
      {"largest sum passes", [big] { return add(big, 0); }, std::nullopt, LDBL_MAX},
      {"mul underflow is silent", [] { return mul(LDBL_MIN, 0x1p-10L); }, std::nullopt,
       0x1p-16392L},
      {"div underflow rounds to 0", [] { return div(LDBL_TRUE_MIN, 2); }, std::nullopt, 0},
      {"0 divided by x", [] { return div(0, 7); }, std::nullopt, 0},
      {"sum cancels to 0", [] { return sub(3, 3); }, std::nullopt, 0},
      // Exact rounding to a 64-bit significand, never through double.
      {"mul ties to even", [] { return mul(1 + 0x1p-32L, 1 + 0x1p-32L); }, std::nullopt,
       1 + 0x1p-31L},
      {"div rounds once", [] { return div(1, 3); }, std::nullopt,
       0.333333333333333333333333333333L},
      {"div of Singles", [] { return div(50.0f, 40.0f); }, std::nullopt, 1.25L},
      {"sub keeps low bits", [] { return sub(1 + 0x1p-63L, 1); }, std::nullopt, 0x1p-63L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Extended got = -1;
    const auto f = fault_of([&] { got = c.evaluate(); });
    EXPECT_EQ(f, c.fault);
    if (!c.fault) {
      EXPECT_EQ(got, c.value);
    }
  }
}

TEST_F(NumericTest, FirstFaultStopsTheEvaluation) {
  // The calculator's top force with a tower height of 0: the first step
  // faults and the step after it never runs.
  bool later_step_ran = false;
  const auto f = fault_of([&] {
    const Extended top = div(2000, 0);
    later_step_ran = true;
    (void)mul(top, 2);
  });
  EXPECT_EQ(f, 11);
  EXPECT_FALSE(later_step_ran);
}

TEST_F(NumericTest, NotANumberNeverPassesThrough) {
  // No operation of the calculator can make one, but a NaN handed in is an
  // invalid operation in every step, never a value that travels on.
  const Extended nan = NAN;
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"add", [&] { add(nan, 1); }},
      {"sub", [&] { sub(1, nan); }},
      {"mul", [&] { mul(nan, 0); }},
      {"div", [&] { div(nan, 0); }},
      {"div by NaN", [&] { div(1, nan); }},
      {"to_single", [&] { to_single(nan); }},
      {"floor", [&] { arith::floor(nan); }},
      {"sqrt", [&] { arith::sqrt(nan); }},
      {"sin", [&] { arith::sin(nan); }},
      {"cos", [&] { arith::cos(nan); }},
      {"tan", [&] { arith::tan(nan); }},
      {"atan", [&] { arith::atan(nan); }},
      {"pow base", [&] { arith::pow(nan, 2); }},
      {"pow exponent", [&] { arith::pow(2, nan); }},
      {"less", [&] { arith::less(nan, 0); }},
      {"less_equal", [&] { arith::less_equal(0, nan); }},
      {"greater", [&] { arith::greater(nan, nan); }},
      {"equal", [&] { arith::equal(nan, 1); }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fault_of(step), 6);
  }
}

// --- Store into a Single -------------------------------------------------

struct StoreCase {
  std::string name;
  Extended x;
  std::optional<std::uint32_t> bits;  // nothing: the overflow fault
};

TEST_F(NumericTest, ToSingleRoundsAtTheEdgesOfTheRange) {
  const std::vector<StoreCase> cases = {
      {"+0", 0.0L, 0x00000000},
      {"-0", -0.0L, 0x80000000},
      {"1", 1.0L, 0x3F800000},
      {"0.1", 0.1L, 0x3DCCCCCD},
      {"tie to even downwards", 1 + 0x1p-24L, 0x3F800000},
      {"just above the tie", 1 + 0x1p-24L + 0x1p-60L, 0x3F800001},
      {"tie to even upwards", 1 + 0x3p-24L, 0x3F800002},
      {"2^-150 flushes to +0", 0x1p-150L, 0x00000000},
      {"-2^-150 flushes to -0", -0x1p-150L, 0x80000000},
      {"below 2^-150 flushes", 0x1p-160L, 0x00000000},
      {"just above 2^-150", 0x1p-150L + 0x1p-213L, 0x00000001},
      {"-just above 2^-150", -(0x1p-150L + 0x1p-213L), 0x80000001},
      {"smallest denormal", 0x1p-149L, 0x00000001},
      {"denormal tie to even", 0x3p-150L, 0x00000002},
      {"denormal tie to even stays", 0x5p-150L, 0x00000002},
      {"largest denormal", 0x7FFFFFp-149L, 0x007FFFFF},
      {"rounds up into the normal range", 0x1p-126L - 0x1p-150L, 0x00800000},
      {"smallest normal", 0x1p-126L, 0x00800000},
      {"largest Single", 0x1p128L - 0x1p104L, 0x7F7FFFFF},
      {"just below the overflow edge", 0x1p128L - 0x1p103L - 0x1p65L, 0x7F7FFFFF},
      {"negative largest", -(0x1p128L - 0x1p104L), 0xFF7FFFFF},
      {"overflow edge", 0x1p128L - 0x1p103L, std::nullopt},
      {"negative overflow edge", -(0x1p128L - 0x1p103L), std::nullopt},
      {"2^128", 0x1p128L, std::nullopt},
      {"beyond double", 1e4000L, std::nullopt},
      {"largest Extended", -LDBL_MAX, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Single got = -1;
    const auto f = fault_of([&] { got = to_single(c.x); });
    if (c.bits) {
      EXPECT_EQ(f, std::nullopt);
      EXPECT_EQ(bits(got), *c.bits) << std::hex << bits(got);
    } else {
      EXPECT_EQ(f, 6);
    }
  }
}

// wind_pressure = 0.004 * w * w, left to right in Extended, then stored.
Single wind_pressure(Single w) {
  return to_single(mul(mul(0.004f, w), w));
}

TEST_F(NumericTest, WindPressureStoreOverflowsAboveTheLargestWindSpeed) {
  const Single largest = 2.91668611E+20f;
  Single p = 0;
  EXPECT_EQ(fault_of([&] { p = wind_pressure(largest); }), std::nullopt);
  EXPECT_GT(p, 3.4e38f);
  const Single next = nextafterf(largest, INFINITY);
  EXPECT_EQ(fault_of([&] { wind_pressure(next); }), 6);
  EXPECT_EQ(fault_of([&] { wind_pressure(2.92E+20f); }), 6);
  EXPECT_EQ(fault_of([&] { wind_pressure(3E+20f); }), 6);

  EXPECT_EQ(fault_of([&] { p = wind_pressure(2.9E+20f); }), std::nullopt);
  EXPECT_CLOSE(p, 3.364e38f, 0.001e38f);
  // The lower end: a zero, and a denormal of three times 2^-149.
  EXPECT_EQ(bits(wind_pressure(1E-22f)), 0u);
  EXPECT_EQ(bits(wind_pressure(1E-21f)), 3u);
}

// --- floor ---------------------------------------------------------------

// The value shown for a figure: floor(x / 0.1 + 0.5) * 0.1, stored.
Single round_tenth(Single x) {
  return to_single(mul(arith::floor(add(div(x, 0.1f), 0.5f)), 0.1f));
}

TEST_F(NumericTest, FloorRoundsTowardsMinusInfinity) {
  struct Case {
    Extended x;
    Extended expected;
  };
  const std::vector<Case> cases = {
      {-1.99999996L, -2},
      {-0.5L, -1},
      {2.99999976f, 2},
      {-(1 - 0x1p-64L), -1},
      {0.3L, 0},
      {-3, -3},
      {7, 7},
      {1e30f, 1e30f},
      {-1e30f, -1e30f},
      {0x1p62L + 0.5L, 0x1p62L},
      {-(0x1p62L + 0.5L), -(0x1p62L + 1)},
      {0x1p63L, 0x1p63L},
      {-0x1p63L, -0x1p63L},
      {0x1p-16440L, 0},
      {-0x1p-16440L, -1},
      {1e4000L, 1e4000L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.x));
    EXPECT_EQ(arith::floor(c.x), c.expected);
  }
  EXPECT_TRUE(signbit(arith::floor(-0.0L)));
  EXPECT_EQ(arith::floor(-0.0L), 0);
  EXPECT_FALSE(signbit(arith::floor(0.0L)));
  EXPECT_FALSE(signbit(arith::floor(0.3L)));
}

TEST_F(NumericTest, RoundTenthUsesTheExtendedQuotient) {
  // A Single quotient would give 2.5 and 3.5 and so 0.3 and 0.4.
  EXPECT_EQ(round_tenth(0.25f), 0.2f);
  EXPECT_EQ(round_tenth(0.35f), 0.3f);
  EXPECT_EQ(round_tenth(64.0312424f), 64.0f);
  EXPECT_EQ(round_tenth(352.43f), 352.4f);
}

// --- sqrt and pow --------------------------------------------------------

TEST_F(NumericTest, SqrtOfSumOfSquaresAndSpecialValues) {
  const Single guy_length = to_single(arith::sqrt(add(arith::pow(50, 2), arith::pow(40, 2))));
  EXPECT_EQ(guy_length, 64.0312424f);
  EXPECT_EQ(arith::sqrt(4), 2);
  EXPECT_EQ(arith::sqrt(0x1p-16444L), 0x1p-8222L);  // a denormal operand, exactly
  // Rounded once: the Extended nearest to the square root of 2.
  EXPECT_EQ(arith::sqrt(2), 1.41421356237309504880168872420969807857L);
  EXPECT_TRUE(signbit(arith::sqrt(-0.0L)));
  EXPECT_EQ(arith::sqrt(-0.0L), 0);
  EXPECT_EQ(fault_of([] { arith::sqrt(-1); }), 5);
  EXPECT_EQ(fault_of([] { arith::sqrt(-LDBL_TRUE_MIN); }), 5);
}

TEST_F(NumericTest, PowFollowsItsSteps) {
  struct Case {
    std::string name;
    Extended base, exponent;
    std::optional<int> fault;
    Extended expected;   // when no fault
    Extended tolerance;  // relative
  };
  const std::vector<Case> cases = {
      {"0^2", 0, 2, std::nullopt, 0, 0},
      {"-0^2", -0.0L, 2, std::nullopt, 0, 0},
      {"0^0", 0, 0, std::nullopt, 1, 0},
      {"-3^0", -3, 0, std::nullopt, 1, 0},
      {"5^-0", 5, -0.0L, std::nullopt, 1, 0},
      {"0^-1 singular", 0, -1, 5, 0, 0},
      {"-0^-2 singular", -0.0L, -2, 5, 0, 0},
      {"negative base, fraction", -8, 1.0L / 3, 5, 0, 0},
      {"negative base, half", -2, 0.5L, 5, 0, 0},
      {"negative base, below 1", -2, -0.0001L, 5, 0, 0},
      {"negative base, 2^64", -2, 0x1p64L, 5, 0, 0},
      {"negative base, odd", -2, 3, std::nullopt, -8, 1e-17L},
      {"negative base, even", -2, 2, std::nullopt, 4, 1e-17L},
      {"negative base, -1", -4, -1, std::nullopt, -0.25L, 1e-17L},
      {"50^2", 50, 2, std::nullopt, 2500, 1e-17L},
      {"40^2", 40, 2, std::nullopt, 1600, 1e-17L},
      {"4^0.5", 4, 0.5L, std::nullopt, 2, 1e-17L},
      {"10^-3", 10, -3, std::nullopt, 0.001L, 1e-17L},
      {"t at the limit", 2, 32767.5L, 6, 0, 0},
      {"t beyond the limit", 0.5L, -40000, 6, 0, 0},
      {"t at the negative limit", 2, -32767.5L, std::nullopt, 0, 0},
      {"t far negative", 1e-300L, 1e10L, std::nullopt, 0, 0},
      // A negative base with a whole exponent: the zero of a vanishing power
      // carries the sign of an odd exponent, on both sides of the t limit.
      {"negative base, odd, t beyond the limit", -0.5L, 65537, std::nullopt, -0.0L, 0},
      {"negative base, even, t beyond the limit", -0.5L, 65538, std::nullopt, 0, 0},
      {"negative base, odd, t within the limit", -2, -16501, std::nullopt, -0.0L, 0},
      {"negative base, odd, t just inside the limit", -2, -32767, std::nullopt, -0.0L, 0},
      {"result beyond the range", 2, 20000, 6, 0, 0},
      {"t = 16000", 2, 16000, std::nullopt, 0x1p16000L, 1e-15L},
      {"t = -16000", 2, -16000, std::nullopt, 0x1p-16000L, 1e-15L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Extended got = -1;
    const auto f = fault_of([&] { got = arith::pow(c.base, c.exponent); });
    EXPECT_EQ(f, c.fault);
    if (c.fault) continue;
    if (c.tolerance == 0) {
      EXPECT_EQ(got, c.expected);
      EXPECT_EQ(signbit(got), signbit(c.expected));
    } else {
      EXPECT_CLOSE(got / c.expected, 1.0L, c.tolerance);
    }
  }
}

// --- sin, cos, tan -------------------------------------------------------

TEST_F(NumericTest, TrigMatchesTheLibraryInEveryOctant) {
  // Small angles: the reduction modulo the Extended pi/4 differs from one
  // modulo pi/4 by far less than the tolerance, so a wrong octant rule shows.
  for (int k = -16; k <= 16; ++k) {
    for (const Extended offset : {0.1L, 0.4L, 0.7L}) {
      const Extended x = k * nearest_quarter_pi + (k < 0 ? -offset : offset);
      SCOPED_TRACE(static_cast<double>(x));
      EXPECT_CLOSE(arith::sin(x), sinl(x), 1e-18L);
      EXPECT_CLOSE(arith::cos(x), cosl(x), 1e-18L);
      EXPECT_CLOSE(arith::tan(x) / tanl(x), 1.0L, 1e-17L);
      EXPECT_EQ(arith::sin(-x), -arith::sin(x));
      EXPECT_EQ(arith::cos(-x), arith::cos(x));
      EXPECT_EQ(arith::tan(-x), -arith::tan(x));
    }
  }
}

TEST_F(NumericTest, TrigOfZeroKeepsItsSign) {
  EXPECT_TRUE(signbit(arith::sin(-0.0L)));
  EXPECT_EQ(arith::sin(-0.0L), 0);
  EXPECT_TRUE(signbit(arith::tan(-0.0L)));
  EXPECT_FALSE(signbit(arith::tan(0.0L)));
  EXPECT_EQ(arith::cos(-0.0L), 1);
  EXPECT_EQ(arith::cos(0.0L), 1);
  EXPECT_EQ(arith::sin(LDBL_TRUE_MIN), LDBL_TRUE_MIN);
}

TEST_F(NumericTest, TanNinetyDegreesIsLargeAndNegative) {
  const Single deg_to_rad = to_single(div(3.1416f, 180));
  EXPECT_EQ(deg_to_rad, 0.0174533334f);
  const Extended x = mul(90, deg_to_rad);
  Extended t = 0;
  EXPECT_EQ(fault_of([&] { t = arith::tan(x); }), std::nullopt);
  EXPECT_CLOSE(to_single(t), -2.72e5f, 0.01e5f);
  // 3.7e-6 past the pole the two reductions agree to many digits.
  EXPECT_CLOSE(t / tanl(x), 1.0L, 1e-12L);
}

TEST_F(NumericTest, ReductionIsModuloTheExtendedQuarterPi) {
  const Extended p = nearest_quarter_pi;
  // One ulp either side of 2P, the pole of the reduced tan: the rest (or its
  // complement) is 2^-63, whose cotangent is 2^63. Reduced with the true
  // pi/2, which lies 2.5e-20 below 2P, the values would be about +1.2e19
  // and -7.5e18.
  const Extended below = 2 * p - 0x1p-63L;
  const Extended above = 2 * p + 0x1p-63L;
  EXPECT_CLOSE(arith::tan(below) / 0x1p63L, 1.0L, 1e-15L);
  EXPECT_CLOSE(arith::tan(above) / -0x1p63L, 1.0L, 1e-15L);
  EXPECT_GT(fabsl(tanl(below) / 0x1p63L - 1), 0.1L);
  EXPECT_GT(fabsl(tanl(above) / -0x1p63L - 1), 0.1L);
  // Whole multiples of P are exact zeros of sin and cos, not the tiny
  // values that the true pi would give.
  EXPECT_EQ(arith::sin(4 * p), 0);
  EXPECT_EQ(arith::cos(2 * p), 0);
  EXPECT_EQ(arith::cos(-2 * p), 0);
  EXPECT_EQ(arith::sin(8 * p), 0);
  EXPECT_EQ(arith::tan(16 * p), 0);
  EXPECT_NE(sinl(4 * p), 0);
  // tan at 2P is the pole itself: 1 divided by 0.
  EXPECT_EQ(fault_of([&] { arith::tan(2 * p); }), 11);
  EXPECT_EQ(fault_of([&] { arith::tan(-2 * p); }), 11);
}

TEST_F(NumericTest, TrigLimitIsTwoToThe31) {
  using Fn = Extended (*)(Extended);
  const std::vector<std::pair<std::string, Fn>> functions = {
      {"sin", arith::sin}, {"cos", arith::cos}, {"tan", arith::tan}};
  const Extended limit = 0x1p31L;
  const Extended beyond = nextafterl(limit, INFINITY);
  for (const auto& named : functions) {
    SCOPED_TRACE(named.first);
    const Fn fn = named.second;
    for (const Extended x : {limit, -limit, 0x1p27L + 0.5L, -(0x1p27L + 0.5L)}) {
      Extended got = 0;
      EXPECT_EQ(fault_of([&] { got = fn(x); }), std::nullopt);
      EXPECT_TRUE(isfinite(got));
    }
    EXPECT_EQ(fault_of([&] { fn(beyond); }), 5);
    EXPECT_EQ(fault_of([&] { fn(-beyond); }), 5);
    EXPECT_EQ(fault_of([&] { fn(1e4000L); }), 5);
  }
  // At 2^31 the quotient is near 2.7e9: the octant count must be exact.
  // The two reductions differ there by about 3.4e-11.
  EXPECT_CLOSE(arith::sin(limit), sinl(limit), 1e-9L);
  EXPECT_CLOSE(arith::cos(limit), cosl(limit), 1e-9L);
  EXPECT_CLOSE(arith::sin(0x1p27L + 0.5L), sinl(0x1p27L + 0.5L), 1e-9L);
}

// --- atan ----------------------------------------------------------------

TEST_F(NumericTest, AtanSpecialValuesAndLargeArguments) {
  EXPECT_TRUE(signbit(arith::atan(-0.0L)));
  EXPECT_FALSE(signbit(arith::atan(0.0L)));
  EXPECT_CLOSE(arith::atan(1), nearest_quarter_pi, 1e-19L);
  EXPECT_EQ(arith::atan(1e30L), nearest_half_pi);
  EXPECT_EQ(arith::atan(-1e4000L), -nearest_half_pi);
  for (const Extended x : {0.5L, 1.25L, 2.0L, 10.0L, 1e6L}) {
    SCOPED_TRACE(static_cast<double>(x));
    EXPECT_CLOSE(arith::atan(x), atanl(x), 2e-19L);
    EXPECT_EQ(arith::atan(-x), -arith::atan(x));
    EXPECT_LE(arith::atan(x), nearest_half_pi);
  }
  // The guy angle of a 50 ft tower with anchors 40 ft out: 51.34 degrees.
  const Single rad_to_deg = to_single(div(180, 3.1416f));
  const Single guy_angle = to_single(mul(arith::atan(div(50.0f, 40.0f)), rad_to_deg));
  EXPECT_CLOSE(guy_angle, 51.34f, 0.005f);
}

// --- comparisons ---------------------------------------------------------

TEST_F(NumericTest, ComparisonsAreExactAndZerosAreEqual) {
  struct Case {
    Extended a, b;
    bool less, less_equal, greater, equal;
  };
  const Extended one_up = 1 + 0x1p-63L;
  const std::vector<Case> cases = {
      {-0.0L, 0.0L, false, true, false, true},
      {0.0L, -0.0L, false, true, false, true},
      {1, one_up, true, true, false, false},
      {one_up, 1, false, false, true, false},
      {-1, 1, true, true, false, false},
      {LDBL_TRUE_MIN, 0, false, false, true, false},
      {-LDBL_TRUE_MIN, -0.0L, true, true, false, false},
      {50, 50, false, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.a) - static_cast<double>(c.b));
    EXPECT_EQ(arith::less(c.a, c.b), c.less);
    EXPECT_EQ(arith::less_equal(c.a, c.b), c.less_equal);
    EXPECT_EQ(arith::greater(c.a, c.b), c.greater);
    EXPECT_EQ(arith::equal(c.a, c.b), c.equal);
  }
}

// --- The figures of a whole cycle ---------------------------------------

struct Figures {
  Single guy_tension, guy_length, top_force, min_down_load, max_down_load, tip_over_moment;
};

// The formulas of one cycle, step by step as the calculator writes them,
// with every assignment stored as a Single.
Figures cycle_figures(Single wind_speed, Single tower_area, bool tubular, Single antenna_area,
                      Single tower_height, Single antenna_rise, Single guy_distance) {
  const Single pi = 3.1416f;
  const Single deg_to_rad = to_single(div(pi, 180.0f));
  const Single rad_to_deg = to_single(div(180.0f, pi));
  const Single wind_pressure = to_single(mul(mul(0.004f, wind_speed), wind_speed));
  Single tower_force = to_single(mul(wind_pressure, tower_area));
  if (tubular) tower_force = to_single(mul(tower_force, 0.66f));
  const Single antenna_force = to_single(mul(wind_pressure, antenna_area));
  const Single tower_moment = to_single(mul(mul(tower_force, tower_height), 0.5f));
  Single antenna_moment = to_single(mul(antenna_force, tower_height));
  if (arith::greater(antenna_rise, 0.0f)) {
    antenna_moment = to_single(mul(add(tower_height, antenna_rise), antenna_force));
  }
  const Single moment = to_single(add(tower_moment, antenna_moment));
  const Single guy_angle = to_single(mul(arith::atan(div(tower_height, guy_distance)), rad_to_deg));
  const Single top_force = to_single(div(moment, tower_height));
  const Extended complement = mul(sub(90.0f, guy_angle), deg_to_rad);
  const Single guy_tension = to_single(div(top_force, arith::sin(complement)));
  const Single split_force =
      to_single(mul(div(0.5f, arith::cos(mul(60.0f, deg_to_rad))), top_force));
  const Single tip_over = to_single(mul(arith::floor(add(div(moment, 1.0f), 0.5f)), 1.0f));
  const Single min_down = to_single(div(top_force, arith::tan(complement)));
  const Single max_down = to_single(mul(div(split_force, arith::tan(complement)), 2.0f));
  const Single guy_length =
      to_single(arith::sqrt(add(arith::pow(tower_height, 2.0f), arith::pow(guy_distance, 2.0f))));
  return {round_tenth(guy_tension), round_tenth(guy_length), round_tenth(top_force),
          round_tenth(min_down),    round_tenth(max_down),   round_tenth(tip_over)};
}

// A figure to seven significant digits, as the result lines show it.
std::string seven_digits(Single x) {
  char text[32];
  snprintf(text, sizeof text, "%.7g", static_cast<double>(x));
  return text;
}

TEST_F(NumericTest, WorkedCycleGivesTheShownFigures) {
  struct Case {
    bool tubular;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {false, {"352.4", "64", "220.2", "275.2", "550.4", "11008"}},
      {true, {"324.6", "64", "202.8", "253.4", "506.9", "10138"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tubular ? "tubular" : "not tubular");
    const Figures f = cycle_figures(80, 4, c.tubular, 6, 50, 5, 40);
    const std::vector<std::string> got = {
        seven_digits(f.guy_tension),   seven_digits(f.guy_length),
        seven_digits(f.top_force),     seven_digits(f.min_down_load),
        seven_digits(f.max_down_load), seven_digits(f.tip_over_moment)};
    EXPECT_EQ(got, c.shown);
  }
}

TEST_F(NumericTest, TowerHeightZeroFaultsAtTheTopForce) {
  // A total moment of about 2000 divided by 0, and 0 divided by 0.
  EXPECT_EQ(fault_of([] { cycle_figures(100, 10, false, 5, 0, 10, 50); }), 11);
  EXPECT_EQ(fault_of([] { cycle_figures(100, 10, false, 5, 0, 0, 50); }), 6);
  EXPECT_EQ(fault_of([] { cycle_figures(0, 10, false, 5, 0, 10, 50); }), 6);
}

}  // namespace
}  // namespace talmoren
