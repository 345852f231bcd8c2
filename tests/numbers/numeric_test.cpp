// Tests of the checked Extended arithmetic: the faults and their error
// numbers, the store into a Single at the edges of its range, and the
// functions with their limits and special values. The references of the
// functions are the exact values rounded to Extended (through MPFR), so the
// tests read the same on every machine.
#include "numbers/numeric.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "extended_helpers.hpp"
#include "numbers/elementary.hpp"

namespace talmoren {
namespace {

using arith::add;
using arith::div;
using arith::mul;
using arith::sub;
using arith::to_single;
using elementary::detail::Function;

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

const Extended minus_zero = -Extended();
const Extended largest = Extended::from_bits(0x7FFE, ~0ULL);  // the largest finite Extended
const Extended smallest = Extended::from_bits(0x0000, 1);     // 2^-16445, the smallest denormal
const Extended smallest_normal = power_of_two(-16382);
const Extended not_a_number = Extended::from_bits(0xFFFF, 0xC000000000000000ULL);
const Extended huge = power_of_two(13300);  // about 1e4004
const Extended one_third = Extended::from_bits(0x3FFD, 0xAAAAAAAAAAAAAAABULL);

// The exact value of a function rounded to Extended, and the Extended
// nearest to pi/4 and pi/2 (independent of the constants of the
// implementation).
Extended exact(Function f, Extended x) {
  return elementary::detail::reference(f, x);
}
const Extended nearest_quarter_pi = exact(Function::atan, 1);
const Extended nearest_half_pi = ext::mul(nearest_quarter_pi, 2);

// |a - b| <= tolerance, compared in Extended.
::testing::AssertionResult close(Extended a, Extended b, Extended tolerance) {
  const Extended difference = ext::sub(a, b).abs();
  if (ext::compare(difference, tolerance) != ext::Order::greater) {
    return ::testing::AssertionSuccess();
  }
  char text[200];
  std::snprintf(text, sizeof text, "%s (%.17g) and %s (%.17g) differ by %.3g, more than %.3g",
                fields(a).c_str(), ext::to_double(a), fields(b).c_str(), ext::to_double(b),
                ext::to_double(difference), ext::to_double(tolerance));
  return ::testing::AssertionFailure() << text;
}
#define EXPECT_CLOSE(a, b, tolerance) EXPECT_TRUE(close((a), (b), (tolerance)))

Extended ratio(Extended a, Extended b) {
  return ext::div(a, b);
}

Extended tolerance(double t) {
  return Extended::from_double(t);
}

// --- The host's floating-point settings -----------------------------------

#if defined(__x86_64__) || defined(__i386__)
std::uint16_t control_word() {
  std::uint16_t cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void load_control_word(std::uint16_t cw) {
  __asm__ volatile("fldcw %0" : : "m"(cw));
}
#endif

TEST(Numeric, ArithmeticDoesNotDependOnTheHostSettings) {
  // Rounding upwards, and on x86 the x87 at double precision: both wrong for
  // the calculator, and neither reaches its arithmetic.
  const int rounding = std::fegetround();
  std::fesetround(FE_UPWARD);
#if defined(__x86_64__) || defined(__i386__)
  const std::uint16_t saved = control_word();
  load_control_word(0x0A7F);
#endif
  // 1 + 2^-60 needs the 64-bit significand; 1 + 2^-64 is a tie that goes
  // to the even neighbour 1, and would be 1 + 2^-63 when rounding upwards.
  const Extended kept = sub(add(1, power_of_two(-60)), 1);
  const Extended tie = add(1, power_of_two(-64));
  const Extended odd_tie = add(1, Extended::scaled(3, -64));
#if defined(__x86_64__) || defined(__i386__)
  load_control_word(saved);
#endif
  std::fesetround(rounding);
  EXPECT_EQ(kept, power_of_two(-60));
  EXPECT_EQ(tie, Extended(1));
  EXPECT_EQ(odd_tie, Extended::scaled((1ULL << 62) + 1, -62));  // tie of odd neighbours
}

TEST(Numeric, FunctionsLeaveTheHostSettingsAsTheyWere) {
#if defined(__x86_64__) || defined(__i386__)
  const std::uint16_t before = control_word();
#endif
  const int rounding = std::fegetround();
  EXPECT_EQ(arith::floor(Extended(-0.5F)), Extended(-1));
  EXPECT_EQ(arith::floor(Extended(2.5F)), Extended(2));
  (void)arith::sin(power_of_two(30));
  (void)arith::tan(Extended(1.5F));
  (void)arith::pow(50, 2);
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(control_word(), before);
#endif
  EXPECT_EQ(std::fegetround(), rounding);
  // Rounding still goes to nearest after floor has rounded down.
  EXPECT_EQ(div(2, 3), Extended::from_bits(0x3FFE, 0xAAAAAAAAAAAAAAABULL));
}

// --- The four operations -------------------------------------------------

struct OperationCase {
  std::string name;
  std::function<Extended()> evaluate;
  std::optional<int> fault;  // the error number, or nothing
  Extended value;            // the exact expected result when no fault
};

TEST(Numeric, OperationsFaultWithTheirErrorNumbers) {
  const std::vector<OperationCase> cases = {
      {"0/0 is invalid", [] { return div(0, 0); }, 6, 0},
      {"-0/0 is invalid", [] { return div(minus_zero, 0); }, 6, 0},
      {"0/-0 is invalid", [] { return div(0, minus_zero); }, 6, 0},
      {"x/0", [] { return div(2000, 0); }, 11, 0},
      {"-x/-0", [] { return div(-5, minus_zero); }, 11, 0},
      {"tiny/0", [] { return div(smallest, 0); }, 11, 0},
      {"mul overflow", [] { return mul(huge, huge); }, 6, 0},
      {"mul overflow negative", [] { return mul(-power_of_two(9966), power_of_two(9966)); }, 6, 0},
      {"add overflow", [] { return add(largest, largest); }, 6, 0},
      {"sub overflow", [] { return sub(-largest, largest); }, 6, 0},
      {"div overflow", [] { return div(largest, 0.5F); }, 6, 0},
      {"div by tiny overflows", [] { return div(1, smallest); }, 6, 0},
      {"largest sum passes", [] { return add(largest, 0); }, std::nullopt, largest},
      {"mul underflow is silent", [] { return mul(smallest_normal, power_of_two(-10)); },
       std::nullopt, power_of_two(-16392)},
      {"div underflow rounds to 0", [] { return div(smallest, 2); }, std::nullopt, 0},
      {"0 divided by x", [] { return div(0, 7); }, std::nullopt, 0},
      {"sum cancels to 0", [] { return sub(3, 3); }, std::nullopt, 0},
      // Exact rounding to a 64-bit significand, never through double.
      {"mul ties to even",
       [] {
         return mul(Extended::scaled((1ULL << 32) + 1, -32),
                    Extended::scaled((1ULL << 32) + 1, -32));
       },
       std::nullopt, Extended::scaled((1ULL << 31) + 1, -31)},
      {"div rounds once", [] { return div(1, 3); }, std::nullopt, one_third},
      {"div of Singles", [] { return div(50.0F, 40.0F); }, std::nullopt, 1.25F},
      {"sub keeps low bits",
       [] { return sub(Extended::from_bits(0x3FFF, 0x8000000000000001ULL), 1); }, std::nullopt,
       power_of_two(-63)},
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

TEST(Numeric, FirstFaultStopsTheEvaluation) {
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

TEST(Numeric, NotANumberNeverPassesThrough) {
  // No operation of the calculator can make one, but a NaN handed in is an
  // invalid operation in every step, never a value that travels on.
  const Extended nan = not_a_number;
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

TEST(Numeric, ToSingleRoundsAtTheEdgesOfTheRange) {
  const std::vector<StoreCase> cases = {
      {"+0", 0, 0x00000000},
      {"-0", minus_zero, 0x80000000},
      {"1", 1, 0x3F800000},
      {"0.1", Extended::from_bits(0x3FFB, 0xCCCCCCCCCCCCCCCDULL), 0x3DCCCCCD},
      {"tie to even downwards", Extended::scaled((1ULL << 24) + 1, -24), 0x3F800000},
      {"just above the tie", Extended::scaled((1ULL << 60) + (1ULL << 36) + 1, -60), 0x3F800001},
      {"tie to even upwards", Extended::scaled((1ULL << 24) + 3, -24), 0x3F800002},
      {"2^-150 flushes to +0", power_of_two(-150), 0x00000000},
      {"-2^-150 flushes to -0", -power_of_two(-150), 0x80000000},
      {"below 2^-150 flushes", power_of_two(-160), 0x00000000},
      {"just above 2^-150", Extended::scaled((1ULL << 63) + 1, -213), 0x00000001},
      {"-just above 2^-150", -Extended::scaled((1ULL << 63) + 1, -213), 0x80000001},
      {"smallest denormal", power_of_two(-149), 0x00000001},
      {"denormal tie to even", Extended::scaled(3, -150), 0x00000002},
      {"denormal tie to even stays", Extended::scaled(5, -150), 0x00000002},
      {"largest denormal", Extended::scaled(0x7FFFFF, -149), 0x007FFFFF},
      {"rounds up into the normal range", Extended::scaled(0xFFFFFF, -150), 0x00800000},
      {"smallest normal", power_of_two(-126), 0x00800000},
      {"largest Single", Extended::scaled(0xFFFFFF, 104), 0x7F7FFFFF},
      {"just below the overflow edge", Extended::scaled((1ULL << 63) - (1ULL << 38) - 1, 65),
       0x7F7FFFFF},
      {"negative largest", -Extended::scaled(0xFFFFFF, 104), 0xFF7FFFFF},
      {"overflow edge", Extended::scaled(0x1FFFFFF, 103), std::nullopt},
      {"negative overflow edge", -Extended::scaled(0x1FFFFFF, 103), std::nullopt},
      {"2^128", power_of_two(128), std::nullopt},
      {"beyond double", huge, std::nullopt},
      {"largest Extended", -largest, std::nullopt},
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
  return to_single(mul(mul(0.004F, w), w));
}

TEST(Numeric, WindPressureStoreOverflowsAboveTheLargestWindSpeed) {
  const Single largest_wind = 2.91668611E+20F;
  Single p = 0;
  EXPECT_EQ(fault_of([&] { p = wind_pressure(largest_wind); }), std::nullopt);
  EXPECT_GT(p, 3.4e38F);
  const Single next = std::nextafter(largest_wind, INFINITY);
  EXPECT_EQ(fault_of([&] { wind_pressure(next); }), 6);
  EXPECT_EQ(fault_of([&] { wind_pressure(2.92E+20F); }), 6);
  EXPECT_EQ(fault_of([&] { wind_pressure(3E+20F); }), 6);

  EXPECT_EQ(fault_of([&] { p = wind_pressure(2.9E+20F); }), std::nullopt);
  EXPECT_NEAR(p, 3.364e38, 0.001e38);
  // The lower end: a zero, and a denormal of three times 2^-149.
  EXPECT_EQ(bits(wind_pressure(1E-22F)), 0U);
  EXPECT_EQ(bits(wind_pressure(1E-21F)), 3U);
}

// --- floor ---------------------------------------------------------------

// The value shown for a figure: floor(x / 0.1 + 0.5) * 0.1, stored.
Single round_tenth(Single x) {
  return to_single(mul(arith::floor(add(div(x, 0.1F), 0.5F)), 0.1F));
}

TEST(Numeric, FloorRoundsTowardsMinusInfinity) {
  struct Case {
    Extended x;
    Extended expected;
  };
  const std::vector<Case> cases = {
      {Extended::from_double(-1.99999996), -2},
      {-0.5F, -1},
      {2.99999976F, 2},
      {-Extended::from_bits(0x3FFE, ~0ULL), -1},  // -(1 - 2^-64)
      {Extended::from_double(0.3), 0},
      {-3, -3},
      {7, 7},
      {1e30F, 1e30F},
      {-1e30F, -1e30F},
      {Extended::scaled((1ULL << 63) + 1, -1), power_of_two(62)},  // 2^62 + 0.5
      {-Extended::scaled((1ULL << 63) + 1, -1), -Extended::scaled((1ULL << 62) + 1, 0)},
      {power_of_two(63), power_of_two(63)},
      {-power_of_two(63), -power_of_two(63)},
      {power_of_two(-16440), 0},
      {-power_of_two(-16440), -1},
      {huge, huge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fields(c.x));
    EXPECT_EQ(arith::floor(c.x), c.expected);
  }
  EXPECT_TRUE(arith::floor(minus_zero).signbit());
  EXPECT_TRUE(arith::equal(arith::floor(minus_zero), 0));
  EXPECT_FALSE(arith::floor(0).signbit());
  EXPECT_FALSE(arith::floor(Extended::from_double(0.3)).signbit());
}

TEST(Numeric, RoundTenthUsesTheExtendedQuotient) {
  // A Single quotient would give 2.5 and 3.5 and so 0.3 and 0.4.
  EXPECT_EQ(round_tenth(0.25F), 0.2F);
  EXPECT_EQ(round_tenth(0.35F), 0.3F);
  EXPECT_EQ(round_tenth(64.0312424F), 64.0F);
  EXPECT_EQ(round_tenth(352.43F), 352.4F);
}

// --- sqrt and pow --------------------------------------------------------

TEST(Numeric, SqrtOfSumOfSquaresAndSpecialValues) {
  const Single guy_length = to_single(arith::sqrt(add(arith::pow(50, 2), arith::pow(40, 2))));
  EXPECT_EQ(guy_length, 64.0312424F);
  EXPECT_EQ(arith::sqrt(4), Extended(2));
  EXPECT_EQ(arith::sqrt(power_of_two(-16444)), power_of_two(-8222));  // a denormal, exactly
  // Rounded once: the Extended nearest to the square root of 2.
  EXPECT_EQ(arith::sqrt(2), Extended::from_bits(0x3FFF, 0xB504F333F9DE6484ULL));
  EXPECT_TRUE(arith::sqrt(minus_zero).signbit());
  EXPECT_TRUE(arith::equal(arith::sqrt(minus_zero), 0));
  EXPECT_EQ(fault_of([] { arith::sqrt(-1); }), 5);
  EXPECT_EQ(fault_of([] { arith::sqrt(-smallest); }), 5);
}

TEST(Numeric, PowFollowsItsSteps) {
  struct Case {
    std::string name;
    Extended base, exponent;
    std::optional<int> fault;
    Extended expected;   // when no fault
    Extended tolerance;  // relative
  };
  const Extended e17 = tolerance(1e-17);
  const std::vector<Case> cases = {
      {"0^2", 0, 2, std::nullopt, 0, 0},
      {"-0^2", minus_zero, 2, std::nullopt, 0, 0},
      {"0^0", 0, 0, std::nullopt, 1, 0},
      {"-3^0", -3, 0, std::nullopt, 1, 0},
      {"5^-0", 5, minus_zero, std::nullopt, 1, 0},
      {"0^-1 singular", 0, -1, 5, 0, 0},
      {"-0^-2 singular", minus_zero, -2, 5, 0, 0},
      {"negative base, fraction", -8, one_third, 5, 0, 0},
      {"negative base, half", -2, 0.5F, 5, 0, 0},
      {"negative base, below 1", -2, Extended::from_double(-0.0001), 5, 0, 0},
      {"negative base, 2^64", -2, power_of_two(64), 5, 0, 0},
      {"negative base, odd", -2, 3, std::nullopt, -8, e17},
      {"negative base, even", -2, 2, std::nullopt, 4, e17},
      {"negative base, -1", -4, -1, std::nullopt, -0.25F, e17},
      {"50^2", 50, 2, std::nullopt, 2500, e17},
      {"40^2", 40, 2, std::nullopt, 1600, e17},
      {"4^0.5", 4, 0.5F, std::nullopt, 2, e17},
      {"10^-3", 10, -3, std::nullopt, ext::div(1, 1000), e17},
      {"t at the limit", 2, 32767.5F, 6, 0, 0},
      {"t beyond the limit", 0.5F, -40000, 6, 0, 0},
      {"t at the negative limit", 2, -32767.5F, std::nullopt, 0, 0},
      {"t far negative", Extended::from_double(1e-300), 1e10F, std::nullopt, 0, 0},
      // A negative base with a whole exponent: the zero of a vanishing power
      // carries the sign of an odd exponent, on both sides of the t limit.
      {"negative base, odd, t beyond the limit", -0.5F, 65537, std::nullopt, minus_zero, 0},
      {"negative base, even, t beyond the limit", -0.5F, 65538, std::nullopt, 0, 0},
      {"negative base, odd, t within the limit", -2, -16501, std::nullopt, minus_zero, 0},
      {"negative base, odd, t just inside the limit", -2, -32767, std::nullopt, minus_zero, 0},
      {"result beyond the range", 2, 20000, 6, 0, 0},
      {"t = 16000", 2, 16000, std::nullopt, power_of_two(16000), tolerance(1e-15)},
      {"t = -16000", 2, -16000, std::nullopt, power_of_two(-16000), tolerance(1e-15)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Extended got = -1;
    const auto f = fault_of([&] { got = arith::pow(c.base, c.exponent); });
    EXPECT_EQ(f, c.fault);
    if (c.fault) continue;
    if (c.tolerance.is_zero()) {
      EXPECT_EQ(got, c.expected);
      EXPECT_EQ(got.signbit(), c.expected.signbit());
    } else {
      EXPECT_CLOSE(ratio(got, c.expected), 1, c.tolerance);
    }
  }
}

// --- sin, cos, tan -------------------------------------------------------

TEST(Numeric, TrigMatchesTheExactValuesInEveryOctant) {
  // Small angles: the reduction modulo the Extended pi/4 differs from one
  // modulo pi/4 by far less than the tolerance, so a wrong octant rule shows.
  for (int k = -16; k <= 16; ++k) {
    for (const double offset : {0.1, 0.4, 0.7}) {
      const Extended x = ext::add(ext::mul(k, nearest_quarter_pi),
                                  Extended::from_double(k < 0 ? -offset : offset));
      SCOPED_TRACE(ext::to_double(x));
      EXPECT_CLOSE(arith::sin(x), exact(Function::sin, x), tolerance(1e-18));
      EXPECT_CLOSE(arith::cos(x), exact(Function::cos, x), tolerance(1e-18));
      EXPECT_CLOSE(ratio(arith::tan(x), exact(Function::tan, x)), 1, tolerance(1e-17));
      EXPECT_EQ(arith::sin(-x), -arith::sin(x));
      EXPECT_EQ(arith::cos(-x), arith::cos(x));
      EXPECT_EQ(arith::tan(-x), -arith::tan(x));
    }
  }
}

TEST(Numeric, TrigOfZeroKeepsItsSign) {
  EXPECT_TRUE(arith::sin(minus_zero).signbit());
  EXPECT_TRUE(arith::equal(arith::sin(minus_zero), 0));
  EXPECT_TRUE(arith::tan(minus_zero).signbit());
  EXPECT_FALSE(arith::tan(0).signbit());
  EXPECT_EQ(arith::cos(minus_zero), Extended(1));
  EXPECT_EQ(arith::cos(0), Extended(1));
  EXPECT_EQ(arith::sin(smallest), smallest);
}

TEST(Numeric, TanNinetyDegreesIsLargeAndNegative) {
  const Single deg_to_rad = to_single(div(3.1416F, 180));
  EXPECT_EQ(deg_to_rad, 0.0174533334F);
  const Extended x = mul(90, deg_to_rad);
  Extended t = 0;
  EXPECT_EQ(fault_of([&] { t = arith::tan(x); }), std::nullopt);
  EXPECT_NEAR(to_single(t), -2.72e5F, 0.01e5F);
  // 3.7e-6 past the pole the two reductions agree to many digits.
  EXPECT_CLOSE(ratio(t, exact(Function::tan, x)), 1, tolerance(1e-12));
}

TEST(Numeric, ReductionIsModuloTheExtendedQuarterPi) {
  const Extended p = nearest_quarter_pi;
  // One ulp either side of 2P, the pole of the reduced tan: the rest (or its
  // complement) is 2^-63, whose cotangent is 2^63. Reduced with the true
  // pi/2, which lies 2.5e-20 below 2P, the values would be about +1.2e19
  // and -7.5e18.
  const Extended below = ext::sub(ext::mul(2, p), power_of_two(-63));
  const Extended above = ext::add(ext::mul(2, p), power_of_two(-63));
  EXPECT_CLOSE(ratio(arith::tan(below), power_of_two(63)), 1, tolerance(1e-15));
  EXPECT_CLOSE(ratio(arith::tan(above), -power_of_two(63)), 1, tolerance(1e-15));
  EXPECT_FALSE(close(ratio(exact(Function::tan, below), power_of_two(63)), 1, tolerance(0.1)));
  EXPECT_FALSE(close(ratio(exact(Function::tan, above), -power_of_two(63)), 1, tolerance(0.1)));
  // Whole multiples of P are exact zeros of sin and cos, not the tiny
  // values that the true pi would give.
  EXPECT_TRUE(arith::sin(ext::mul(4, p)).is_zero());
  EXPECT_TRUE(arith::cos(ext::mul(2, p)).is_zero());
  EXPECT_TRUE(arith::cos(ext::mul(-2, p)).is_zero());
  EXPECT_TRUE(arith::sin(ext::mul(8, p)).is_zero());
  EXPECT_TRUE(arith::tan(ext::mul(16, p)).is_zero());
  EXPECT_FALSE(exact(Function::sin, ext::mul(4, p)).is_zero());
  // tan at 2P is the pole itself: 1 divided by 0.
  EXPECT_EQ(fault_of([&] { arith::tan(ext::mul(2, p)); }), 11);
  EXPECT_EQ(fault_of([&] { arith::tan(ext::mul(-2, p)); }), 11);
}

TEST(Numeric, TrigLimitIsTwoToThe31) {
  using Fn = Extended (*)(Extended);
  const std::vector<std::pair<std::string, Fn>> functions = {
      {"sin", arith::sin}, {"cos", arith::cos}, {"tan", arith::tan}};
  const Extended limit = power_of_two(31);
  const Extended beyond = Extended::from_bits(0x401E, 0x8000000000000001ULL);
  const Extended inside = Extended::scaled((1ULL << 28) + 1, -1);  // 2^27 + 0.5
  for (const auto& named : functions) {
    SCOPED_TRACE(named.first);
    const Fn fn = named.second;
    for (const Extended x : {limit, -limit, inside, -inside}) {
      Extended got = 0;
      EXPECT_EQ(fault_of([&] { got = fn(x); }), std::nullopt);
      EXPECT_TRUE(got.is_finite());
    }
    EXPECT_EQ(fault_of([&] { fn(beyond); }), 5);
    EXPECT_EQ(fault_of([&] { fn(-beyond); }), 5);
    EXPECT_EQ(fault_of([&] { fn(huge); }), 5);
  }
  // At 2^31 the quotient is near 2.7e9: the octant count must be exact.
  // The two reductions differ there by about 3.4e-11.
  EXPECT_CLOSE(arith::sin(limit), exact(Function::sin, limit), tolerance(1e-9));
  EXPECT_CLOSE(arith::cos(limit), exact(Function::cos, limit), tolerance(1e-9));
  EXPECT_CLOSE(arith::sin(inside), exact(Function::sin, inside), tolerance(1e-9));
}

// --- atan ----------------------------------------------------------------

TEST(Numeric, AtanSpecialValuesAndLargeArguments) {
  EXPECT_TRUE(arith::atan(minus_zero).signbit());
  EXPECT_FALSE(arith::atan(0).signbit());
  EXPECT_CLOSE(arith::atan(1), nearest_quarter_pi, tolerance(1e-19));
  EXPECT_EQ(arith::atan(Extended::from_double(1e30)), nearest_half_pi);
  EXPECT_EQ(arith::atan(-huge), -nearest_half_pi);
  for (const float x : {0.5F, 1.25F, 2.0F, 10.0F, 1e6F}) {
    SCOPED_TRACE(x);
    EXPECT_CLOSE(arith::atan(x), exact(Function::atan, x), tolerance(2e-19));
    EXPECT_EQ(arith::atan(-Extended(x)), -arith::atan(x));
    EXPECT_TRUE(arith::less_equal(arith::atan(x), nearest_half_pi));
  }
  // The guy angle of a 50 ft tower with anchors 40 ft out: 51.34 degrees.
  const Single rad_to_deg = to_single(div(180, 3.1416F));
  const Single guy_angle = to_single(mul(arith::atan(div(50.0F, 40.0F)), rad_to_deg));
  EXPECT_NEAR(guy_angle, 51.34F, 0.005F);
}

// --- comparisons ---------------------------------------------------------

TEST(Numeric, ComparisonsAreExactAndZerosAreEqual) {
  struct Case {
    Extended a, b;
    bool less, less_equal, greater, equal;
  };
  const Extended one_up = Extended::from_bits(0x3FFF, 0x8000000000000001ULL);
  const std::vector<Case> cases = {
      {minus_zero, 0, false, true, false, true},
      {0, minus_zero, false, true, false, true},
      {1, one_up, true, true, false, false},
      {one_up, 1, false, false, true, false},
      {-1, 1, true, true, false, false},
      {smallest, 0, false, false, true, false},
      {-smallest, minus_zero, true, true, false, false},
      {50, 50, false, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fields(c.a) + " " + fields(c.b));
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
  const Single pi = 3.1416F;
  const Single deg_to_rad = to_single(div(pi, 180.0F));
  const Single rad_to_deg = to_single(div(180.0F, pi));
  const Single wind_pressure = to_single(mul(mul(0.004F, wind_speed), wind_speed));
  Single tower_force = to_single(mul(wind_pressure, tower_area));
  if (tubular) tower_force = to_single(mul(tower_force, 0.66F));
  const Single antenna_force = to_single(mul(wind_pressure, antenna_area));
  const Single tower_moment = to_single(mul(mul(tower_force, tower_height), 0.5F));
  Single antenna_moment = to_single(mul(antenna_force, tower_height));
  if (arith::greater(antenna_rise, 0.0f)) {
    antenna_moment = to_single(mul(add(tower_height, antenna_rise), antenna_force));
  }
  const Single moment = to_single(add(tower_moment, antenna_moment));
  const Single guy_angle = to_single(mul(arith::atan(div(tower_height, guy_distance)), rad_to_deg));
  const Single top_force = to_single(div(moment, tower_height));
  const Extended complement = mul(sub(90.0F, guy_angle), deg_to_rad);
  const Single guy_tension = to_single(div(top_force, arith::sin(complement)));
  const Single split_force =
      to_single(mul(div(0.5F, arith::cos(mul(60.0F, deg_to_rad))), top_force));
  const Single tip_over = to_single(mul(arith::floor(add(div(moment, 1.0F), 0.5F)), 1.0F));
  const Single min_down = to_single(div(top_force, arith::tan(complement)));
  const Single max_down = to_single(mul(div(split_force, arith::tan(complement)), 2.0F));
  const Single guy_length =
      to_single(arith::sqrt(add(arith::pow(tower_height, 2.0F), arith::pow(guy_distance, 2.0F))));
  return {round_tenth(guy_tension), round_tenth(guy_length), round_tenth(top_force),
          round_tenth(min_down),    round_tenth(max_down),   round_tenth(tip_over)};
}

// A figure to seven significant digits, as the result lines show it.
std::string seven_digits(Single x) {
  char text[32];
  snprintf(text, sizeof text, "%.7g", static_cast<double>(x));
  return text;
}

TEST(Numeric, WorkedCycleGivesTheShownFigures) {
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

TEST(Numeric, TowerHeightZeroFaultsAtTheTopForce) {
  // A total moment of about 2000 divided by 0, and 0 divided by 0.
  EXPECT_EQ(fault_of([] { cycle_figures(100, 10, false, 5, 0, 10, 50); }), 11);
  EXPECT_EQ(fault_of([] { cycle_figures(100, 10, false, 5, 0, 0, 50); }), 6);
  EXPECT_EQ(fault_of([] { cycle_figures(0, 10, false, 5, 0, 10, 50); }), 6);
}

}  // namespace
}  // namespace talmoren
