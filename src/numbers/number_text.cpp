// The number text of a Single: a sign position, then at most seven significant
// digits in fixed or exponent notation.
#include "numbers/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace talmoren {
namespace {

// The rounded significant digits of a magnitude: d1..dn (no trailing zeros)
// and the decimal exponent of d1, so the value is d1.d2...dn times 10^lead.
struct Digits {
  std::string digits;
  int lead;
};

// Rounds the exact decimal value of the magnitude to seven significant digits,
// deciding by the 8th digit alone (5 or more rounds up).
Digits seven_digits(double magnitude) {
  // A float widened to double has an exact decimal expansion of at most 112
  // significant digits, so 120 digits after the first show every one of them
  // and nothing is rounded by the conversion itself.
  std::array<char, 160> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                       std::chars_format::scientific, 120);
  if (ec != std::errc{}) std::abort();  // cannot happen: the buffer holds every digit

  // buffer: d '.' ddd...d 'e' sign exponent
  std::string all;
  const char* p = buffer.data();
  for (; p != end && *p != 'e'; ++p)
    if (*p != '.') all.push_back(*p);
  int lead = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, lead);

  std::array<char, 7> seven{};
  for (std::size_t i = 0; i < seven.size(); ++i) seven[i] = all[i];
  if (all[7] >= '5') {
    std::size_t i = seven.size();
    while (i > 0 && seven[i - 1] == '9') seven[--i] = '0';
    if (i == 0) {
      // Carry out of the first digit: 9999999.5 becomes 1 times the next power.
      seven[0] = '1';
      ++lead;
    } else {
      ++seven[i - 1];
    }
  }
  std::size_t n = seven.size();
  while (n > 1 && seven[n - 1] == '0') --n;
  return {std::string(seven.data(), n), lead};
}

}  // namespace

Text number_text(Single value) {
  if (value == 0) return " 0";  // negative zero too
  Text out(1, std::signbit(value) ? '-' : ' ');

  const Digits d = seven_digits(std::fabs(static_cast<double>(value)));
  const int n = static_cast<int>(d.digits.size());
  const int e = d.lead - (n - 1);  // magnitude = d1...dn (whole number) * 10^e

  if (e >= -7 && e + n <= 7) {
    const int p = e + n;  // digits before the decimal point
    if (p <= 0) {
      out += '.';
      out.append(static_cast<std::size_t>(-p), '0');
      out += d.digits;
    } else if (p < n) {
      out += d.digits.substr(0, static_cast<std::size_t>(p));
      out += '.';
      out += d.digits.substr(static_cast<std::size_t>(p));
    } else {
      out += d.digits;
      out.append(static_cast<std::size_t>(p - n), '0');
    }
    return out;
  }

  out += d.digits[0];
  if (n > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  const int x = d.lead;
  out += 'E';
  out += x < 0 ? '-' : '+';
  const int magnitude = std::abs(x);
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

}  // namespace talmoren
