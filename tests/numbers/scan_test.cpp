// Tests of the reading of typed answers: numbers with their blanks, exponents,
// suffixes and faults, base-16 and base-8 numbers, and texts; plus the powers of ten that scale a
// decimal number, checked against exact whole-number arithmetic.
#include "numbers/scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "case_names.hpp"
#include "numbers/scan_detail.hpp"

namespace talmoren {
namespace {

std::uint32_t bits(Single s) {
  return std::bit_cast<std::uint32_t>(s);
}

// ---------------------------------------------------------------------------
// Numbers that are read without a fault.

struct NumberCase {
  const char* input;
  Single value;
  std::size_t next;
};

std::string show(const std::string& s) {
  return "'" + s + "'";
}

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << testing::quoted_input(c.input);
}

// Each case is named by its input.
template <typename Case>
std::string input_name(const ::testing::TestParamInfo<Case>& case_info) {
  return testing::input_case_name(case_info.param.input);
}

class ScanNumberValues : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ScanNumberValues, GivesValueAndNextCharacter) {
  const NumberCase& c = GetParam();
  const Text input = c.input;
  ScannedNumber r{};
  ASSERT_NO_THROW(r = scan_number(input)) << show(input);
  // Bit equality: the sign of a zero matters as much as the value.
  EXPECT_EQ(bits(r.value), bits(c.value))
      << show(input) << " gave " << r.value << " expected " << c.value;
  EXPECT_EQ(r.next, c.next) << show(input);
}

const NumberCase kNumbers[] = {
    // Nothing to read, or a mantissa without any digit: +0.
    {"", 0.0f, 0},
    {"    ", 0.0f, 4},
    {".", 0.0f, 1},
    {"-", 0.0f, 1},
    {"- .", 0.0f, 3},
    {"E", 0.0f, 1},
    {"E5", 0.0f, 2},
    {"-E5", 0.0f, 3},
    // A zero with digits keeps its sign.
    {"0", 0.0f, 1},
    {"-0.00", -0.0f, 5},
    {"0E99999", 0.0f, 7},
    // Blanks are ignored anywhere inside a decimal number.
    {"1 000", 1000.0f, 5},
    {"- 5", -5.0f, 3},
    {"1 E 3", 1000.0f, 5},
    {"  42  ", 42.0f, 6},
    {"+7", 7.0f, 2},
    {"\t3\n", 3.0f, 3},
    // Exponents: E or D in either case; the letter alone means 0.
    {"2.5E2", 250.0f, 5},
    {"2.5e2", 250.0f, 5},
    {"2.5D2", 250.0f, 5},
    {"2.5d2", 250.0f, 5},
    {"1E", 1.0f, 2},
    {"1E+", 1.0f, 3},
    {"1E-", 1.0f, 3},
    {"25E-1", 2.5f, 5},
    {"1E-50", 0.0f, 5},
    {"-1E-50", -0.0f, 6},
    {"1E-99999", 0.0f, 8},
    // Decimal points before, between and after the digits.
    {".5", 0.5f, 2},
    {"5.", 5.0f, 2},
    {"0.05", 0.05f, 4},
    {"123.45", 123.45f, 6},
    {"000000000000000000000001.5", 1.5f, 26},
    {".0000000000000000000000000000000000000000000014", 1.4e-45f, 47},
    // Eighteen significant digits are read: the eighteenth decides between
    // two Singles. Digits after it are dropped, never rounded.
    {"8.50000238418579191", 8.50000286102294921875f, 19},
    {"8.5000023841857910157", 8.50000190734863281250f, 21},
    // Type suffixes.
    {"12%", 12.0f, 3},
    {"12 %", 12.0f, 4},
    {"-32768%", -32768.0f, 7},
    {"32767%", 32767.0f, 6},
    {"12!", 12.0f, 3},
    {"12.5#", 12.5f, 5},
    {"1E3!", 1000.0f, 4},
    {"2147483647&", 2147483648.0f, 11},
    {"-2147483648&", -2147483648.0f, 12},
    {"%", 0.0f, 1},
    // The next character: the first non-blank one after the item.
    {"12,5", 12.0f, 2},
    {"12 ,5", 12.0f, 3},
    {"1.5.2", 1.5f, 3},
    {"1,000", 1.0f, 1},
    {"12!!", 12.0f, 3},
    {"5 x", 5.0f, 2},
    {"1E5.3", 100000.0f, 3},
    {"--5", 0.0f, 1},
    // The edges of the Single range.
    {"3.4028235E38", std::numeric_limits<Single>::max(), 12},
    {"1E38", 1e38f, 4},
    {"1.17549435E-38", std::numeric_limits<Single>::min(), 14},
    // Base 16 and base 8.
    {"&H1F", 31.0f, 4},
    {"&h1f", 31.0f, 4},
    {"&HFFFF", -1.0f, 6},
    {"&H8000", -32768.0f, 6},
    {"&H7FFF", 32767.0f, 6},
    {"&HFFFF&", 65535.0f, 7},
    {"&H10000", 65536.0f, 7},
    {"&HFFFFFFFF", -1.0f, 10},
    {"&H80000000", -2147483648.0f, 10},
    {"&H000000001", 1.0f, 11},
    {"&H1000001", 16777216.0f, 9},  // the nearest Single, ties to even
    {"&17", 15.0f, 3},
    {"&O17", 15.0f, 4},
    {"&o17", 15.0f, 4},
    {"&O37777777777", -1.0f, 13},
    {"&H", 0.0f, 2},
    {"&", 0.0f, 1},
    {"&O", 0.0f, 2},
    {"&18", 1.0f, 2},
    {"&H1G", 1.0f, 3},
    {"  &H1F  ", 31.0f, 8},
    {"&H 1F", 0.0f, 3},
    {"&H-1F", -31.0f, 5},
    {"&-17", -15.0f, 4},
    {"&HFFFF%", -1.0f, 7},
    {"&HFF %", 255.0f, 5},
    {"&HFF!", 255.0f, 5},
    {"&H1,2", 1.0f, 3},
};

INSTANTIATE_TEST_SUITE_P(Table, ScanNumberValues, ::testing::ValuesIn(kNumbers),
                         input_name<NumberCase>);

// ---------------------------------------------------------------------------
// Numbers that raise a fault.

struct FaultCase {
  const char* input;
  int error_number;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << testing::quoted_input(c.input);
}

class ScanNumberFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ScanNumberFaults, RaisesErrorNumber) {
  const FaultCase& c = GetParam();
  std::optional<int> raised;
  try {
    const ScannedNumber r = scan_number(c.input);
    ADD_FAILURE() << show(c.input) << " gave " << r.value << " without a fault";
  } catch (const Fault& f) {
    raised = f.error_number;
  }
  EXPECT_EQ(raised, c.error_number) << show(c.input);
}

const FaultCase kFaults[] = {
    // "%" and "&" only for whole numbers written plainly, within their range.
    {"12.5%", err::type_mismatch},
    {"40000%", err::type_mismatch},
    {"-32769%", err::type_mismatch},
    {"12.%", err::type_mismatch},
    {"1E2%", err::type_mismatch},
    {"12345678901%", err::type_mismatch},
    {"2147483648&", err::type_mismatch},
    {"1.5&", err::type_mismatch},
    {"&H10000%", err::type_mismatch},
    {"&H-80000000&", err::type_mismatch},
    // Beyond the Single range, beyond the double range, and the held scale.
    {"1E39", err::overflow},
    {"-1E39", err::overflow},
    {"3.4028236E38", err::overflow},
    {"1E309", err::overflow},
    {"1E400", err::overflow},
    {"1E99999", err::overflow},
    {"1 000 000 E 35", err::overflow},
    // More hexadecimal or octal digits than 32 bits hold.
    {"&H100000000", err::overflow},
    {"&HFFFFFFFFF", err::overflow},
    {"&O40000000000", err::overflow},
    {"&777777777777", err::overflow},
};

INSTANTIATE_TEST_SUITE_P(Table, ScanNumberFaults, ::testing::ValuesIn(kFaults),
                         input_name<FaultCase>);

// ---------------------------------------------------------------------------
// The value steps are followed as written, not a correctly rounded conversion.

TEST(ScanNumberValueSteps, DifferFromCorrectlyRoundedConversion) {
  const Single one = 1.0f;
  const Single above_one = std::nextafter(1.0f, 2.0f);
  struct Case {
    const char* input;
    Single steps;  // what the value steps give
  } cases[] = {
      // Just above the half-way point between 1 and the next Single: the
      // Extended product keeps it above, the double rounding lands exactly on
      // the half-way point, and the store rounds that tie to even.
      {"1.00000005960464478", one},
      // Also just above the half-way point, but only in the 29th digit: the
      // digits after the 18th are dropped, so M is below the half-way point.
      {"1.0000000596046447753906250001", one},
  };
  for (const auto& c : cases) {
    const Single library = std::strtof(c.input, nullptr);
    EXPECT_EQ(library, above_one) << c.input;  // the contrast this case shows
    EXPECT_EQ(bits(scan_number(c.input).value), bits(c.steps)) << c.input;
  }
}

// Every Single printed with nine significant digits reads back as itself:
// nine digits identify a Single, and the few roundings of the value steps are
// far too small to reach a half-way point. This runs every scale factor.
TEST(ScanNumberValueSteps, NineDigitTextsReadBackAsTheSingle) {
  std::mt19937 gen(77);
  std::uniform_int_distribution<std::uint32_t> dist;
  int checked = 0;
  for (int i = 0; i < 100000; ++i) {
    const Single v = std::bit_cast<Single>(dist(gen));
    if (!std::isfinite(v)) continue;
    char buf[64];
    // Alternate the letter of the exponent, and sometimes leave it out.
    if (i % 3 == 0) {
      std::snprintf(buf, sizeof buf, "%.9E", static_cast<double>(v));
    } else {
      std::snprintf(buf, sizeof buf, "%.8e", static_cast<double>(v));
      for (char& ch : buf)
        if (ch == 'e') ch = 'D';
    }
    const ScannedNumber r = scan_number(buf);
    ASSERT_EQ(bits(r.value), bits(v)) << buf;
    ASSERT_EQ(r.next, std::string(buf).size()) << buf;
    ++checked;
  }
  EXPECT_GT(checked, 99000);
}

// ---------------------------------------------------------------------------
// The scale factors against exact whole-number arithmetic.

// A non-negative whole number of any size, base 2^32, lowest limb first.
class BigInt {
 public:
  explicit BigInt(std::uint64_t v) {
    limbs_.push_back(static_cast<std::uint32_t>(v));
    limbs_.push_back(static_cast<std::uint32_t>(v >> 32));
    trim();
  }
  BigInt& times(std::uint32_t f) {
    std::uint64_t carry = 0;
    for (auto& l : limbs_) {
      const std::uint64_t t = std::uint64_t{l} * f + carry;
      l = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    trim();
    return *this;
  }
  BigInt& shift_left(int n) {
    for (int i = 0; i < n; ++i) times(2);
    return *this;
  }
  BigInt& times_power_of_ten(int n) {
    for (int i = 0; i < n; ++i) times(10);
    return *this;
  }
  friend int compare(const BigInt& a, const BigInt& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }
  // a - b for a >= b.
  friend BigInt minus(const BigInt& a, const BigInt& b) {
    BigInt r = a;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < r.limbs_.size(); ++i) {
      std::int64_t t = std::int64_t{r.limbs_[i]} - borrow -
                       (i < b.limbs_.size() ? std::int64_t{b.limbs_[i]} : 0);
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += std::int64_t{1} << 32;
      r.limbs_[i] = static_cast<std::uint32_t>(t);
    }
    r.trim();
    return r;
  }

 private:
  void trim() {
    while (limbs_.size() > 1 && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// Whether c is the Extended nearest to 10^k (ties to an even significand).
bool is_nearest_power_of_ten(Extended c, int k) {
  if (c.signbit() || c.is_zero() || !c.is_finite() || c.biased_exponent() == 0) return false;
  const std::uint64_t m = c.significand();
  const int q = c.biased_exponent() - Extended::exponent_bias - 63;  // c = m * 2^q
  const int s = std::max(0, 1 - q);
  const int t = k < 0 ? -k : 0;  // both sides times 10^t clear a negative power
  // |m*2^q - 10^k| <= 2^(q-1), everything times 10^t * 2^s.
  BigInt a = BigInt(m).times_power_of_ten(t).shift_left(q + s);
  BigInt b = BigInt(1).times_power_of_ten(k > 0 ? k : 0).shift_left(s);
  BigInt half_ulp = BigInt(1).times_power_of_ten(t).shift_left(q - 1 + s);
  const BigInt diff = compare(a, b) >= 0 ? minus(a, b) : minus(b, a);
  const int d = compare(diff, half_ulp);
  return d < 0 || (d == 0 && m % 2 == 0);
}

TEST(ScaleFactors, AreTheNearestExtendedToEachPowerOfTen) {
  std::vector<int> ks;
  for (int k = 1; k <= 7; ++k) ks.push_back(k);
  for (int k = 8; k <= 56; k += 8) ks.push_back(k);
  for (int k = 64; k <= 320; k += 64) ks.push_back(k);
  for (int k : ks) {
    for (int signed_k : {k, -k}) {
      const Extended c = scan_detail::power_of_ten_factor(signed_k);
      EXPECT_TRUE(is_nearest_power_of_ten(c, signed_k)) << "10^" << signed_k;
      // The neighbours either side are not: the check can tell them apart.
      const Extended below = Extended::from_bits(c.sign_exponent(), c.significand() - 1);
      const Extended above = Extended::from_bits(c.sign_exponent(), c.significand() + 1);
      EXPECT_FALSE(is_nearest_power_of_ten(below, signed_k));
      EXPECT_FALSE(is_nearest_power_of_ten(above, signed_k));
    }
  }
}

// ---------------------------------------------------------------------------
// Texts.

struct TextCase {
  std::string input;
  std::string value;
  std::size_t next;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << testing::quoted_input(c.input);
}

class ScanTextItems : public ::testing::TestWithParam<TextCase> {};

TEST_P(ScanTextItems, GivesTextAndNextCharacter) {
  const TextCase& c = GetParam();
  const ScannedText r = scan_text(c.input);
  EXPECT_EQ(r.value, c.value) << show(c.input);
  EXPECT_EQ(r.next, c.next) << show(c.input);
}

const TextCase kTexts[] = {
    {"Y", "Y", 1},
    {"  y  ", "y", 5},
    {"\"Y\"", "Y", 3},
    {"YES", "YES", 3},
    {"Y,N", "Y", 1},
    {"Y  ,N", "Y", 3},
    {"", "", 0},
    {"   ", "", 3},
    // Quoted: blanks and commas stay; the quote may be left open.
    {"\" a, b \"", " a, b ", 8},
    {"\"abc", "abc", 4},
    {"\"\"", "", 2},
    {"  \"Y\"  ", "Y", 7},
    {"\"Y\" x", "Y", 4},
    {"\"Y\",N", "Y", 3},
    // Unquoted: quotes inside stay, only trailing code-32 blanks go.
    {"a\"b\" c  ", "a\"b\" c", 8},
    {"Y\t", "Y\t", 2},
    {"\tY", "Y", 2},
    {std::string("\x80\xFF\x01", 3), std::string("\x80\xFF\x01", 3), 3},
    {std::string("a\0b", 3), std::string("a\0b", 3), 3},
};

INSTANTIATE_TEST_SUITE_P(Table, ScanTextItems, ::testing::ValuesIn(kTexts), input_name<TextCase>);

}  // namespace
}  // namespace talmoren
