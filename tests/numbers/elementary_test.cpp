// Tests of the correctly rounded functions: their fast forms against MPFR.
// For random arguments over each fast form's range (and its edges) the
// result must be MPFR's, bit for bit; the approximation itself must lie
// within its stated error of the exact value (MPFR at 256 bits); and the
// fast form must decide nearly every argument by itself, or the calculator
// would pay for MPFR on every cycle. TALMOREN_ELEMENTARY_COUNT arguments
// per function (default 40,000, which a run under qemu-user can afford).
#include "numbers/elementary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

// After <cstdint>, for MPFR's 64-bit integer entries.
#include <mpfr.h>

#include "elementary_helpers.hpp"
#include "extended_helpers.hpp"

namespace talmoren {
namespace {

using elementary::detail::Approximation;
using elementary::detail::Function;

std::uint64_t count_from_environment() {
  const char* text = std::getenv("TALMOREN_ELEMENTARY_COUNT");
  if (text == nullptr || *text == '\0') return 40000;
  return std::strtoull(text, nullptr, 10);
}

struct Subject {
  std::string name;
  Function function;
  Extended (*evaluate)(Extended);
  std::optional<Approximation> (*approximate)(Extended);
  int (*exact)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  // A random argument of the fast form's range.
  std::function<Extended(std::mt19937_64&)> argument;
};

// x = m * 2^e with m random (64 bits, top bit set) and the exponent drawn
// uniformly from [low, high]: every binade is met as often.
Extended random_in_binades(std::mt19937_64& random, int low, int high, bool negative_too) {
  const int e = low + static_cast<int>(random() % static_cast<std::uint64_t>(high - low + 1));
  const Extended x = Extended::scaled(random() | Extended::integer_bit, e - 63);
  return negative_too && random() % 2 == 0 ? -x : x;
}

// An argument below 1 for the trigonometric functions: mostly of the
// angles the calculator meets, some small (down to where the cube of x
// stops mattering) and some anywhere down to the smallest normal.
Extended below_one(std::mt19937_64& r) {
  switch (r() % 8) {
    case 0:
      return random_in_binades(r, -80, -21, false);
    case 1:
      return random_in_binades(r, -16382, -81, false);
    default:
      return random_in_binades(r, -20, -1, false);
  }
}

const std::vector<Subject>& subjects() {
  static const std::vector<Subject> all = {
      {"sin", Function::sin, elementary::sin, elementary::detail::approximate_sin, mpfr_sin,
       below_one},
      {"cos", Function::cos, elementary::cos, elementary::detail::approximate_cos, mpfr_cos,
       below_one},
      {"tan", Function::tan, elementary::tan, elementary::detail::approximate_tan, mpfr_tan,
       below_one},
      {"atan", Function::atan, elementary::atan, elementary::detail::approximate_atan, mpfr_atan,
       below_one},
      {"log2", Function::log2, elementary::log2, elementary::detail::approximate_log2, mpfr_log2,
       [](std::mt19937_64& r) {
         // Mostly near 1 and over the sizes of the calculator's figures,
         // some anywhere in the normal range.
         return r() % 4 == 0 ? random_in_binades(r, -16381, 16383, false)
                             : random_in_binades(r, -130, 130, false);
       }},
      {"exp2", Function::exp2, elementary::exp2, elementary::detail::approximate_exp2, mpfr_exp2,
       [](std::mt19937_64& r) { return random_in_binades(r, -70, 13, true); }},
  };
  return all;
}

// The exact value of the function at x, to 256 bits.
class Exact {
 public:
  Exact() {
    mpfr_init2(x_, 64);
    mpfr_init2(y_, 256);
    mpfr_init2(a_, 256);
  }
  ~Exact() {
    mpfr_clear(x_);
    mpfr_clear(y_);
    mpfr_clear(a_);
  }
  Exact(const Exact&) = delete;
  Exact& operator=(const Exact&) = delete;

  // |approximation - exact| in units of the approximation's last place.
  double error_in_units(const Subject& s, Extended x, const Approximation& a) {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    const int biased = x.biased_exponent();
    mpfr_set_uj_2exp(x_, x.significand(), (biased == 0 ? 1 : biased) - Extended::exponent_bias - 63,
                     MPFR_RNDN);
    if (x.signbit()) mpfr_neg(x_, x_, MPFR_RNDN);
    s.exact(y_, x_, MPFR_RNDN);
    mpfr_set_uj_2exp(a_, a.value.hi, a.exponent + 64, MPFR_RNDN);
    mpfr_t low;
    mpfr_init2(low, 256);
    mpfr_set_uj_2exp(low, a.value.lo, a.exponent, MPFR_RNDN);
    mpfr_add(a_, a_, low, MPFR_RNDN);  // exact at 256 bits
    mpfr_clear(low);
    if (a.negative) mpfr_neg(a_, a_, MPFR_RNDN);
    mpfr_sub(a_, a_, y_, MPFR_RNDN);
    mpfr_mul_2si(a_, a_, -a.exponent, MPFR_RNDN);
    return std::fabs(mpfr_get_d(a_, MPFR_RNDN));
  }

 private:
  mpfr_t x_, y_, a_;
};

TEST(Elementary, FastFormsGiveMpfrsBitsAndStayWithinTheirError) {
  const std::uint64_t count = count_from_environment();
  Exact exact;
  for (const Subject& s : subjects()) {
    SCOPED_TRACE(s.name);
    std::mt19937_64 random(0xE1E + s.name.size() * 131 + static_cast<unsigned char>(s.name[0]));
    std::uint64_t decided = 0;
    std::uint64_t failures = 0;
    double worst = 0;
    double worst_claim = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      const Extended x = s.argument(random);
      const std::optional<Approximation> a = s.approximate(x);
      ASSERT_TRUE(a.has_value()) << fields(x) << " is in the fast form's range";
      const double error = exact.error_in_units(s, x, *a);
      if (error > worst) {
        worst = error;
        worst_claim = static_cast<double>(a->error);
      }
      if (error > static_cast<double>(a->error) && ++failures <= 10) {
        ADD_FAILURE() << s.name << "(" << fields(x) << "): off by " << error << " units, more than "
                      << a->error;
      }
      const std::optional<Extended> fast = elementary::detail::round_approximation(*a);
      const Extended reference = elementary::detail::reference(s.function, x);
      if (fast) {
        ++decided;
        if (!(*fast == reference) && ++failures <= 10) {
          ADD_FAILURE() << s.name << "(" << fields(x) << "): " << fields(*fast)
                        << " against MPFR's " << fields(reference);
        }
      }
      if (!(s.evaluate(x) == reference) && ++failures <= 10) {
        ADD_FAILURE() << s.name << "(" << fields(x) << ") is not MPFR's " << fields(reference);
      }
    }
    std::printf(
        "[ mpfr     ] %s: %llu arguments, %llu rounded by the fast form, largest error %.3g "
        "units (of %g allowed)\n",
        s.name.c_str(), static_cast<unsigned long long>(count),
        static_cast<unsigned long long>(decided), worst, worst_claim);
    EXPECT_EQ(failures, 0U);
    // Only arguments whose value lies within the error of a half-way point
    // (or too small for the fixed point) go to MPFR.
    EXPECT_GE(decided, count - count / 1000);
  }
}

TEST(Elementary, EdgesOfTheFastFormsAndBeyondAreMpfrs) {
  // Each argument, through the fast form where it applies and MPFR where it
  // does not: the result is MPFR's either way.
  const Extended below_one = Extended::from_bits(0x3FFE, ~0ULL);
  const Extended quarter_pi = Extended::from_bits(0x3FFE, 0xC90FDAA22168C235ULL);
  const std::vector<Extended> common = {
      power_of_two(-20),
      Extended::from_bits(0x3FEA, ~0ULL),  // just below 2^-20
      power_of_two(-21),
      below_one,
      quarter_pi,
      Extended::from_bits(0x3FFE, 0xC90FDAA22168C234ULL),
      Extended::from_bits(0x0000, 1),
      Extended::from_bits(0x0001, Extended::integer_bit),
      power_of_two(-1000),
      Extended(1),
      Extended::scaled(3, -1),
      Extended::scaled(1, -4),   // 1/16, a point of the atan table
      Extended::scaled(15, -4),  // 15/16
      Extended::scaled(31, -5),  // half-way between two points of the table
  };
  std::vector<Extended> log2_arguments = common;
  for (const int e : {-16382, -1, 0, 1, 5, 16383}) {
    log2_arguments.push_back(power_of_two(e));
    log2_arguments.push_back(Extended::from_bits(static_cast<std::uint16_t>(0x3FFF + e), ~0ULL));
    log2_arguments.push_back(
        Extended::from_bits(static_cast<std::uint16_t>(0x3FFF + e), 0xB504F333F9DE6484ULL));
    log2_arguments.push_back(
        Extended::from_bits(static_cast<std::uint16_t>(0x3FFF + e), 0xB504F333F9DE6483ULL));
  }
  log2_arguments.push_back(Extended::from_bits(0x3FFF, 0x8000000000000001ULL));  // 1 + 2^-63
  std::vector<Extended> exp2_arguments = {Extended(),
                                          -Extended(),
                                          Extended(1),
                                          Extended(-1),
                                          Extended::scaled(1, -1),
                                          -Extended::scaled(1, -1),
                                          Extended::scaled(1, -7),
                                          Extended::scaled(127, -7),
                                          Extended::scaled(129, -7),
                                          Extended(16000),
                                          Extended(-16000),
                                          Extended(16383),
                                          Extended(-16382),
                                          Extended(-16383),
                                          Extended(-16445),
                                          Extended(-16446),
                                          Extended::scaled(32767, -1),
                                          Extended(16384),
                                          Extended(-20000),
                                          power_of_two(-80),
                                          -power_of_two(-80),
                                          Extended::from_bits(0x0000, 1),
                                          Extended::from_bits(0x400C, ~0ULL),
                                          -Extended::from_bits(0x400C, ~0ULL)};
  for (const Subject& s : subjects()) {
    SCOPED_TRACE(s.name);
    const std::vector<Extended>& arguments = s.function == Function::log2   ? log2_arguments
                                             : s.function == Function::exp2 ? exp2_arguments
                                                                            : common;
    for (const Extended x : arguments) {
      EXPECT_EQ(s.evaluate(x), elementary::detail::reference(s.function, x)) << fields(x);
    }
  }
  // Exact values: powers of two and their logarithms.
  EXPECT_EQ(elementary::exp2(Extended(-16445)), Extended::from_bits(0x0000, 1));
  EXPECT_EQ(elementary::exp2(Extended(-16446)), Extended());  // a tie, to even
  EXPECT_EQ(elementary::exp2(Extended(10)), Extended(1024));
  EXPECT_EQ(elementary::log2(Extended(1024)), Extended(10));
  EXPECT_EQ(elementary::log2(Extended(1)), Extended());
  EXPECT_TRUE(elementary::exp2(Extended(16384)).is_inf());
}

// Arguments the calculator meets that the fast forms decide alone, MPFR
// never asked: powers of two for log2 (whose logarithm is exact, 0 for 1,
// the height or guy distance of 1), and the small angles and ratios of steep
// or flat guys down to the smallest normal. Each result is still MPFR's.
TEST(Elementary, ExactAndSmallArgumentsNeedNoMpfr) {
  struct Case {
    Function function;
    Extended x;
  };
  const Extended smallest_normal = Extended::from_bits(0x0001, Extended::integer_bit);
  std::vector<Case> cases;
  for (const Extended x :
       {Extended(1), Extended(2), Extended::scaled(1, -1), power_of_two(100), power_of_two(16383),
        smallest_normal, Extended::from_bits(0x0000, 1), Extended::from_bits(0x0000, 1ULL << 40)}) {
    cases.push_back({Function::log2, x});
  }
  for (const Function f : {Function::sin, Function::cos, Function::tan, Function::atan}) {
    for (const Extended x :
         {power_of_two(-21), Extended::from_bits(0x3FEA, 0xA2F9836E4E441529ULL),
          Extended::from_bits(0x3FD7, 0xB8E1AFDA35C2D5A1ULL), power_of_two(-64),
          Extended::from_bits(0x3BFF, 0xF0F0F0F0F0F0F0F1ULL), smallest_normal,
          Extended::from_bits(0x3FF9, 0xFFFFFFFFFFFFFFFFULL)}) {  // just below 1/32
      cases.push_back({f, x});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(fields(c.x));
    const Subject& s = *std::find_if(subjects().begin(), subjects().end(),
                                     [&](const Subject& t) { return t.function == c.function; });
    SCOPED_TRACE(s.name);
    const std::uint64_t before = elementary::detail::reference_count();
    const Extended y = s.evaluate(c.x);
    EXPECT_EQ(elementary::detail::reference_count(), before) << "MPFR was asked";
    EXPECT_EQ(y, elementary::detail::reference(c.function, c.x));
  }
  // log2 of a power of two is its whole exponent.
  EXPECT_EQ(elementary::log2(Extended(1)), Extended());
  EXPECT_EQ(elementary::log2(Extended::from_bits(0x0000, 1)), Extended(-16445));
  EXPECT_EQ(elementary::log2(power_of_two(16383)), Extended(16383));
  EXPECT_FALSE(elementary::detail::exact_log2(Extended(3)).has_value());
  EXPECT_FALSE(elementary::detail::exact_log2(-Extended(2)).has_value());
}

// The function's value at x rounded to Extended by MPFR here, apart from the
// program's own way to MPFR: 64 bits, then the significand as a whole number.
Extended mpfr_rounded(const Subject& s, Extended x) {
  mpfr_t in;
  mpfr_t out;
  mpfr_init2(in, 64);
  mpfr_init2(out, 64);
  const int biased = x.biased_exponent();
  mpfr_set_uj_2exp(in, x.significand(), (biased == 0 ? 1 : biased) - Extended::exponent_bias - 63,
                   MPFR_RNDN);
  if (x.signbit()) mpfr_neg(in, in, MPFR_RNDN);
  s.exact(out, in, MPFR_RNDN);
  const bool negative = mpfr_signbit(out) != 0;
  const long e = mpfr_get_exp(out);  // out = 0.1... * 2^e
  mpfr_abs(out, out, MPFR_RNDN);
  mpfr_mul_2si(out, out, 64 - e, MPFR_RNDN);
  const Extended y = Extended::scaled(mpfr_get_uj(out, MPFR_RNDN), static_cast<int>(e) - 64);
  mpfr_clear(in);
  mpfr_clear(out);
  return negative ? -y : y;
}

// Arguments whose exact value lies so near a half-way point that the fast
// form's approximation, rounded as it is, gives the wrong neighbour: only its
// error bound sends them to MPFR. Found by find_hard_cases.cpp (the first
// term of the series half a unit from the argument or from 1, and log2 near
// 1, where the result keeps few bits in the fixed point).
TEST(Elementary, HardCasesGoToMpfrAndComeBackRight) {
  struct Case {
    Function function;
    Extended x;
  };
  const std::vector<Case> cases = {
      {Function::atan, Extended::from_bits(0x3FDF, 0xB89BA24891F7B2E7ULL)},
      {Function::cos, Extended::from_bits(0x3FDF, 0x8000000000000001ULL)},
      {Function::sin, Extended::from_bits(0x3FE0, 0x9285FF0D8417A7CEULL)},
      {Function::tan, Extended::from_bits(0x3FE0, 0xDE773875F3F64ABCULL)},
      {Function::atan, Extended::from_bits(0x3FE1, 0xA2EEBE1372A5D52EULL)},
      {Function::atan, Extended::from_bits(0x3FE1, 0xCA1F9E29B6B7395BULL)},
      {Function::tan, Extended::from_bits(0x3FE1, 0xE624969C6746CF32ULL)},
      {Function::exp2, Extended::from_bits(0xBFBE, 0xB8AA3B295C17F0BCULL)},
      {Function::exp2, Extended::from_bits(0x3FBF, 0xB8AA3B295C17F0BCULL)},
      {Function::exp2, Extended::from_bits(0xBFC0, 0x8A7FAC5F0511F48DULL)},
      {Function::exp2, Extended::from_bits(0xBFC0, 0xE6D4C9F3B31DECECULL)},
      {Function::exp2, Extended::from_bits(0x3FC1, 0x8A7FAC5F0511F48CULL)},
      {Function::exp2, Extended::from_bits(0x3FC1, 0xE6D4C9F3B31DECE9ULL)},
      {Function::exp2, Extended::from_bits(0xBFC2, 0xDB4A26411D5C6DE3ULL)},
      {Function::log2, Extended::from_bits(0x3FFF, 0x800000000000002CULL)},
      {Function::log2, Extended::from_bits(0x3FFE, 0xFFFFFFFFFFFFE890ULL)},
  };
  for (const Case& c : cases) {
    const Subject& s = *std::find_if(subjects().begin(), subjects().end(),
                                     [&](const Subject& t) { return t.function == c.function; });
    SCOPED_TRACE(s.name + "(" + fields(c.x) + ")");
    const std::optional<Approximation> a = s.approximate(c.x);
    ASSERT_TRUE(a.has_value());
    const Extended right = mpfr_rounded(s, c.x);
    // The approximation as it is would be wrong, and the fast form knows
    // it cannot decide.
    EXPECT_NE(rounded_as_it_is(*a), right);
    EXPECT_FALSE(elementary::detail::round_approximation(*a).has_value());
    const std::uint64_t before = elementary::detail::reference_count();
    EXPECT_EQ(s.evaluate(c.x), right);
    EXPECT_EQ(elementary::detail::reference_count(), before + 1);
  }
}

TEST(Elementary, FastFormsKeepToTheirRanges) {
  EXPECT_FALSE(elementary::detail::approximate_sin(Extended(1)).has_value());
  EXPECT_FALSE(elementary::detail::approximate_sin(Extended::from_bits(0x0000, 1)).has_value());
  EXPECT_TRUE(elementary::detail::approximate_sin(power_of_two(-16382)).has_value());
  EXPECT_FALSE(elementary::detail::approximate_sin(Extended(-0.5F)).has_value());
  EXPECT_TRUE(elementary::detail::approximate_atan(Extended(1)).has_value());
  EXPECT_FALSE(elementary::detail::approximate_atan(Extended(2)).has_value());
  EXPECT_FALSE(elementary::detail::approximate_log2(Extended::from_bits(0x0000, 1)).has_value());
  EXPECT_FALSE(elementary::detail::approximate_log2(Extended(-2)).has_value());
  EXPECT_FALSE(elementary::detail::approximate_exp2(Extended(16384)).has_value());
  // A result outside the normal range is never rounded by the fast form.
  const auto tiny = elementary::detail::approximate_exp2(Extended(-16383));
  ASSERT_TRUE(tiny.has_value());
  EXPECT_FALSE(elementary::detail::round_approximation(*tiny).has_value());
}

}  // namespace
}  // namespace talmoren
