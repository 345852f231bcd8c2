// Tests of the number text of a Single: the worked examples with their exact
// characters, and a wide sample of Singles read back against an independent
// decimal conversion.
#include "numbers/number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>

namespace talmoren {
namespace {

struct NumberTextCase {
  const char* name;
  Single value;
  const char* text;
  std::size_t item_length;  // the number text and its trailing blank
};

void PrintTo(const NumberTextCase& c, std::ostream* os) {
  *os << c.name;
}

class NumberTextExamples : public ::testing::TestWithParam<NumberTextCase> {};

TEST_P(NumberTextExamples, ShowsExactCharacters) {
  const NumberTextCase& c = GetParam();
  const Text t = number_text(c.value);
  EXPECT_EQ(t, c.text);
  EXPECT_EQ(t.size() + 1, c.item_length);
}

const NumberTextCase kExamples[] = {
    {"Stored1234_6", 1234.6f, " 1234.6", 8},
    {"Half", 0.5f, " .5", 4},
    {"Hundred", 100.0f, " 100", 5},
    {"SixtyFour", 64.0f, " 64", 4},
    {"TenMillion", 10000000.0f, " 1E+07", 7},
    {"EightDigitsWhole", 12345678.0f, " 1.234568E+07", 14},
    {"OneThousandth", 0.001f, " .001", 6},
    {"TenToMinus8", 0.00000001f, " 1E-08", 7},
    {"NegativeFraction", -3.25f, "-3.25", 6},
    {"Zero", 0.0f, " 0", 3},
    {"NegativeZero", -0.0f, " 0", 3},
    {"TenToMinus7", 0.0000001f, " .0000001", 10},
    {"OnePointFiveTimesTenToMinus7", 0.00000015f, " 1.5E-07", 9},
    {"SevenDigitsWhole", 1234567.0f, " 1234567", 9},
    {"SevenDigitsAfterPoint", 0.1234567f, " .1234567", 10},
    {"EightPlacesAfterPoint", 0.01234567f, " 1.234567E-02", 14},
    {"OneThird", 1.0f / 3.0f, " .3333333", 10},
    {"TwoThirds", 2.0f / 3.0f, " .6666667", 10},
    {"EighthDigitJustAboveHalf", 1234.5675f, " 1234.568", 10},
    {"HalfRoundsUp", 8388607.5f, " 8388608", 9},
    {"NotSevenDigits", 16777215.0f, " 1.677722E+07", 14},
    {"CarryThroughAllDigits", 99999997952.0f, " 1E+11", 7},
    {"OneTenth", 0.1f, " .1", 4},
    {"NegativeThousandth", -0.001f, "-.001", 6},
    {"LargestSingle", std::numeric_limits<Single>::max(), " 3.402823E+38", 14},
    {"SmallestDenormal", std::numeric_limits<Single>::denorm_min(), " 1.401298E-45", 14},
    // An exact half with an even 7th digit still rounds upward.
    {"ExactHalfEvenSeventhDigit", 1234.5625f, " 1234.563", 10},
    // A carry out of seven nines gives one power of ten more, and the
    // notation is chosen for the rounded value.
    {"CarryIntoFixedNotation", 9.999999974752427e-07f, " .000001", 9},
    {"CarryStaysExponentForm", 9.99999993922529e-09f, " 1E-08", 7},
    {"CarryToHundredth", 0.009999999776482582f, " .01", 5},
    {"NegativeExponentForm", -1.5e-20f, "-1.5E-20", 9},
    {"ExponentThirtyEight", 1.0e38f, " 1E+38", 7},
};

INSTANTIATE_TEST_SUITE_P(Table, NumberTextExamples, ::testing::ValuesIn(kExamples),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Whether the exact decimal expansion of v has exactly eight significant
// digits ending in 5: the only case where rounding halves upward differs from
// the ties-to-even rounding of the C library.
bool is_exact_half_at_eighth_digit(Single v) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%.120e", static_cast<double>(v));
  std::string digits;
  for (const char* p = buf; *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  if (digits.size() < 9 || digits[7] != '5') return false;
  return digits.find_first_not_of('0', 8) == std::string::npos;
}

// Reads every sampled Single's text back and compares it with the C library's
// correctly rounded seven-digit form; also checks the shape of every text.
TEST(NumberText, AgreesWithSevenDigitConversionOverWideSample) {
  std::mt19937 gen(20240611);
  std::uniform_int_distribution<std::uint32_t> bits_dist;
  int checked = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t b = bits_dist(gen);
    const Single v = std::bit_cast<Single>(b);
    if (!std::isfinite(v) || v == 0) continue;
    if (is_exact_half_at_eighth_digit(v)) continue;
    const Text t = number_text(v);
    ASSERT_GE(t.size(), 2u) << t;
    ASSERT_LE(t.size(), 13u) << t;
    ASSERT_EQ(t[0], v < 0 ? '-' : ' ') << t;

    char expected[64];
    std::snprintf(expected, sizeof expected, "%.6e", static_cast<double>(v));
    const double want = std::strtod(expected, nullptr);
    const double got = std::strtod(t.c_str(), nullptr);
    ASSERT_EQ(got, want) << "value bits " << b << " text '" << t << "' expected " << expected;

    // No trailing zero after a decimal point, and at most seven digits.
    const auto e_at = t.find('E');
    const std::string mantissa = t.substr(1, e_at == Text::npos ? Text::npos : e_at - 1);
    if (mantissa.find('.') != std::string::npos) {
      ASSERT_NE(mantissa.back(), '0') << t;
    }
    int digit_count = 0;
    bool seen_nonzero = false;
    for (char ch : mantissa) {
      if (ch >= '1' && ch <= '9') seen_nonzero = true;
      if (ch >= '0' && ch <= '9' && seen_nonzero) ++digit_count;
    }
    ASSERT_LE(digit_count, 7) << t;
    ++checked;
  }
  EXPECT_GT(checked, 190000);
}

}  // namespace
}  // namespace talmoren
