// The reading of typed answers: one number or one text item from the start of
// the typed text.
#include "numbers/scan.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "numbers/scan_detail.hpp"

namespace talmoren {
namespace {

// The Extended values nearest to the powers of ten that scale a decimal
// number. Made once with exact rational arithmetic (Python's fractions): for
// each k the value 10^k (or 1/10^k) was divided by the power of two that puts
// it in [2^63, 2^64), rounded to the nearest whole number with ties to even,
// and written as that 64-bit significand times the power of two. Up to 10^24
// the values are exact; all the others, and every negative power, are the
// correctly rounded neighbours. Each is written as its significand and the
// exponent of its lowest bit, so the bits are these on every machine.
constexpr Extended scaled(std::uint64_t significand, int exponent) {
  return Extended::from_bits(static_cast<std::uint16_t>(exponent + 63 + Extended::exponent_bias),
                             significand);
}

constexpr std::array<Extended, 7> up_digit = {
    scaled(0xA000000000000000ULL, -60),  // 10^1
    scaled(0xC800000000000000ULL, -57),  // 10^2
    scaled(0xFA00000000000000ULL, -54),  // 10^3
    scaled(0x9C40000000000000ULL, -50),  // 10^4
    scaled(0xC350000000000000ULL, -47),  // 10^5
    scaled(0xF424000000000000ULL, -44),  // 10^6
    scaled(0x9896800000000000ULL, -40),  // 10^7
};
constexpr std::array<Extended, 7> up_eights = {
    scaled(0xBEBC200000000000ULL, -37),  // 10^8
    scaled(0x8E1BC9BF04000000ULL, -10),  // 10^16
    scaled(0xD3C21BCECCEDA100ULL, 16),   // 10^24
    scaled(0x9DC5ADA82B70B59EULL, 43),   // 10^32
    scaled(0xEB194F8E1AE525FDULL, 69),   // 10^40
    scaled(0xAF298D050E4395D7ULL, 96),   // 10^48
    scaled(0x82818F1281ED44A0ULL, 123),  // 10^56
};
constexpr std::array<Extended, 5> up_sixtyfours = {
    scaled(0xC2781F49FFCFA6D5ULL, 149),   // 10^64
    scaled(0x93BA47C980E98CE0ULL, 362),   // 10^128
    scaled(0xE070F78D3927556BULL, 574),   // 10^192
    scaled(0xAA7EEBFB9DF9DE8EULL, 787),   // 10^256
    scaled(0x81842F29F2CCE376ULL, 1000),  // 10^320
};
constexpr std::array<Extended, 7> down_digit = {
    scaled(0xCCCCCCCCCCCCCCCDULL, -67),  // 10^-1
    scaled(0xA3D70A3D70A3D70AULL, -70),  // 10^-2
    scaled(0x83126E978D4FDF3BULL, -73),  // 10^-3
    scaled(0xD1B71758E219652CULL, -77),  // 10^-4
    scaled(0xA7C5AC471B478423ULL, -80),  // 10^-5
    scaled(0x8637BD05AF6C69B6ULL, -83),  // 10^-6
    scaled(0xD6BF94D5E57A42BCULL, -87),  // 10^-7
};
constexpr std::array<Extended, 7> down_eights = {
    scaled(0xABCC77118461CEFDULL, -90),   // 10^-8
    scaled(0xE69594BEC44DE15BULL, -117),  // 10^-16
    scaled(0x9ABE14CD44753B53ULL, -143),  // 10^-24
    scaled(0xCFB11EAD453994BAULL, -170),  // 10^-32
    scaled(0x8B61313BBABCE2C6ULL, -196),  // 10^-40
    scaled(0xBB127C53B17EC159ULL, -223),  // 10^-48
    scaled(0xFB158592BE068D2FULL, -250),  // 10^-56
};
constexpr std::array<Extended, 5> down_sixtyfours = {
    scaled(0xA87FEA27A539E9A5ULL, -276),   // 10^-64
    scaled(0xDDD0467C64BCE4A1ULL, -489),   // 10^-128
    scaled(0x91FF83775423CC06ULL, -701),   // 10^-192
    scaled(0xC0314325637A193AULL, -914),   // 10^-256
    scaled(0xFD00B897478238D1ULL, -1127),  // 10^-320
};

// The decimal scale is held to this range; 346 is octal 532, so the factor
// for the third octal digit never needs more than 10^±320.
constexpr int min_scale = -346;
constexpr int max_scale = 314;
constexpr int max_exponent = 32767;
constexpr int significant_digits = 18;
// The largest finite double, (2^53 - 1) * 2^971.
constexpr Extended largest_double = scaled(0xFFFFFFFFFFFFF800ULL, 960);

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t skip_blanks(const Text& text, std::size_t pos) {
  while (pos < text.size() && is_blank(text[pos])) ++pos;
  return pos;
}

// M times 10^scale, one Extended multiplication per non-zero octal digit of
// the scale's magnitude, lowest digit first.
Extended scale_by_power_of_ten(Extended m, int scale) {
  const bool down = scale < 0;
  const int magnitude = down ? -scale : scale;
  const auto c0 = static_cast<std::size_t>(magnitude & 7);
  const auto c1 = static_cast<std::size_t>((magnitude >> 3) & 7);
  const auto c2 = static_cast<std::size_t>((magnitude >> 6) & 7);
  // Each product is one Extended rounding, to nearest with ties to even.
  Extended product = m;
  if (c0 != 0) product = ext::mul(product, (down ? down_digit : up_digit)[c0 - 1]);
  if (c1 != 0) product = ext::mul(product, (down ? down_eights : up_eights)[c1 - 1]);
  if (c2 != 0) product = ext::mul(product, (down ? down_sixtyfours : up_sixtyfours)[c2 - 1]);
  return product;
}

// Reads the characters of a decimal number, skipping blanks before each one.
class DecimalReader {
 public:
  DecimalReader(const Text& text, std::size_t pos) : text_(text), pos_(pos) {}
  // The next character that is not a blank, or 0 at the end of the text.
  char peek() {
    pos_ = skip_blanks(text_, pos_);
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  bool at_end() {
    peek();
    return pos_ >= text_.size();
  }
  void advance() { ++pos_; }
  std::size_t position() const { return pos_; }

 private:
  const Text& text_;
  std::size_t pos_;
};

// Checks a "%" or "&" suffix: accepted only for a whole number written
// without decimal point or exponent that lies in the range of the suffix.
void check_whole_suffix(char suffix, bool plain_whole, std::int64_t value, bool value_fits) {
  const std::int64_t low = suffix == '%' ? -32768 : -2147483648LL;
  const std::int64_t high = suffix == '%' ? 32767 : 2147483647LL;
  if (!plain_whole || !value_fits || value < low || value > high) fault(err::type_mismatch);
}

// The digits of a decimal mantissa. Only the first 18 significant digits are
// kept; the counts are held far below any overflow (a typed answer has at
// most 255 bytes, but the reading stays sound for any length).
struct Mantissa {
  std::uint64_t m = 0;
  int kept = 0;
  std::int64_t significant = 0;        // significant digits seen
  std::int64_t before_point = 0;       // significant digits before the point
  std::int64_t zeros_after_point = 0;  // zeros after the point, before the first
  bool any_digit = false;
  bool point = false;
};

// An optional sign; true when it is '-'.
bool read_sign(DecimalReader& r) {
  if (r.peek() != '+' && r.peek() != '-') return false;
  const bool negative = r.peek() == '-';
  r.advance();
  return negative;
}

Mantissa read_mantissa(DecimalReader& r) {
  Mantissa d;
  for (;;) {
    const char c = r.peek();
    if (is_digit(c)) {
      d.any_digit = true;
      if (d.significant == 0 && c == '0') {
        if (d.point) ++d.zeros_after_point;
      } else {
        if (d.kept < significant_digits) {
          d.m = d.m * 10 + static_cast<std::uint64_t>(c - '0');
          ++d.kept;
        }
        ++d.significant;
        if (!d.point) ++d.before_point;
      }
      r.advance();
    } else if (c == '.' && !d.point) {
      d.point = true;
      r.advance();
    } else {
      return d;  // a second decimal point, or anything else, ends the mantissa
    }
  }
}

// Exponent: E or D in either case, an optional sign, digits; its magnitude
// held at max_exponent. Empty when no exponent letter is written.
std::optional<int> read_exponent(DecimalReader& r) {
  const char c = r.peek();
  if (c != 'E' && c != 'e' && c != 'D' && c != 'd') return std::nullopt;
  r.advance();
  const bool negative = read_sign(r);
  int exponent = 0;
  while (is_digit(r.peek())) {
    exponent = exponent * 10 + (r.peek() - '0');
    if (exponent > max_exponent) exponent = max_exponent;
    r.advance();
  }
  return negative ? -exponent : exponent;
}

// Type suffix. Checked from what was written, before the value is formed.
void read_suffix(DecimalReader& r, const Mantissa& d, bool negative, bool exponent_written) {
  const char suffix = r.peek();
  if (suffix == '!' || suffix == '#') {
    r.advance();
  } else if (suffix == '%' || suffix == '&') {
    const bool plain_whole = !d.point && !exponent_written;
    const bool fits = d.significant <= 10;  // then every digit was kept in m
    const auto m = static_cast<std::int64_t>(d.m);
    check_whole_suffix(suffix, plain_whole, fits ? (negative ? -m : m) : 0, fits);
    r.advance();
  }
}

// The Single of a mantissa with significant digits and its exponent.
Single decimal_value(Mantissa d, bool negative, int exponent) {
  // M: the kept digits followed by zeros up to 18 digits.
  for (int i = d.kept; i < significant_digits; ++i) d.m *= 10;
  // The mantissa is 0.d1d2... times 10^P.
  const std::int64_t p = d.before_point > 0 ? d.before_point : -d.zeros_after_point;
  std::int64_t scale = exponent + p - significant_digits;
  if (scale < min_scale) scale = min_scale;
  if (scale > max_scale) scale = max_scale;

  // M is below 10^18, so exactly a 64-bit whole number.
  const Extended product =
      scale_by_power_of_ten(Extended::from_uint64(d.m), static_cast<int>(scale));
  if (ext::compare(product.abs(), largest_double) != ext::Order::less) fault(err::overflow);
  // Rounded to double first (nearest, denormals below its range), then stored.
  const Extended v = Extended::from_double(ext::to_double(product));
  return arith::to_single(negative ? -v : v);
}

ScannedNumber scan_decimal(const Text& text, std::size_t start) {
  DecimalReader r(text, start);
  const bool negative = read_sign(r);
  const Mantissa d = read_mantissa(r);
  const std::optional<int> exponent = read_exponent(r);
  read_suffix(r, d, negative, exponent.has_value());
  const std::size_t next = r.at_end() ? text.size() : r.position();

  if (!d.any_digit) return {0.0f, next};  // +0 whatever sign and exponent say
  if (d.significant == 0) return {negative ? -0.0f : 0.0f, next};
  return {decimal_value(d, negative, exponent.value_or(0)), next};
}

// A base-16 (&H) or base-8 (&O or & alone) number; start is just after the &.
ScannedNumber scan_based(const Text& text, std::size_t start) {
  std::size_t pos = start;
  auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };

  unsigned shift = 3;
  if (at(pos) == 'H' || at(pos) == 'h') {
    shift = 4;
    ++pos;
  } else if (at(pos) == 'O' || at(pos) == 'o') {
    ++pos;
  }
  bool negative = false;
  if (at(pos) == '+' || at(pos) == '-') {
    negative = at(pos) == '-';
    ++pos;
  }

  std::uint32_t bits = 0;
  for (;;) {
    const char c = at(pos);
    int digit = -1;
    if (c >= '0' && c <= '7') {
      digit = c - '0';
    } else if (shift == 4) {
      if (c == '8' || c == '9') digit = c - '0';
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    }
    if (digit < 0) break;
    // A digit that would push set bits out of the 32 is refused.
    if ((bits >> (32 - shift)) != 0) fault(err::overflow);
    bits = (bits << shift) | static_cast<std::uint32_t>(digit);
    ++pos;
  }

  const char suffix = at(pos);
  const bool wide = suffix == '&';
  std::int64_t value = (!wide && (bits >> 16) == 0)
                           ? static_cast<std::int64_t>(static_cast<std::int16_t>(bits))
                           : static_cast<std::int64_t>(static_cast<std::int32_t>(bits));
  if (negative) value = -value;

  if (suffix == '!' || suffix == '#') {
    ++pos;
  } else if (suffix == '%' || suffix == '&') {
    check_whole_suffix(suffix, true, value, true);
    ++pos;
  }
  return {arith::to_single(Extended::from_int64(value)), skip_blanks(text, pos)};
}

}  // namespace

namespace scan_detail {

Extended power_of_ten_factor(int k) {
  const bool down = k < 0;
  const auto magnitude = static_cast<std::size_t>(down ? -k : k);
  if (magnitude >= 1 && magnitude <= 7) return (down ? down_digit : up_digit)[magnitude - 1];
  if (magnitude % 8 == 0 && magnitude >= 8 && magnitude <= 56)
    return (down ? down_eights : up_eights)[magnitude / 8 - 1];
  if (magnitude % 64 == 0 && magnitude >= 64 && magnitude <= 320)
    return (down ? down_sixtyfours : up_sixtyfours)[magnitude / 64 - 1];
  return {};
}

}  // namespace scan_detail

ScannedNumber scan_number(const Text& text) {
  const std::size_t pos = skip_blanks(text, 0);
  if (pos < text.size() && text[pos] == '&') return scan_based(text, pos + 1);
  return scan_decimal(text, pos);
}

ScannedText scan_text(const Text& text) {
  const std::size_t pos = skip_blanks(text, 0);
  if (pos < text.size() && text[pos] == '"') {
    const std::size_t close = text.find('"', pos + 1);
    if (close == Text::npos) return {text.substr(pos + 1), text.size()};
    return {text.substr(pos + 1, close - pos - 1), skip_blanks(text, close + 1)};
  }
  std::size_t end = text.find(',', pos);
  if (end == Text::npos) end = text.size();
  std::size_t last = end;
  while (last > pos && text[last - 1] == ' ') --last;
  return {text.substr(pos, last - pos), end};
}

}  // namespace talmoren
