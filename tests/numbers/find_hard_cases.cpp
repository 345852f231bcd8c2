// Searches for arguments that defeat the fast forms of the functions: their
// exact value lies so near a half-way point between two Extended values
// that the approximation, rounded as it is, gives the wrong neighbour, and
// only its error bound sends it to MPFR. Prints each as a line of the table
// of elementary_test.cpp.
//
//   find_hard_cases [PER_SEED]
//
// Such arguments are where the series' first term lands on a half-way point:
// x^3/6 (sin), x^3/3 (tan, atan) or x^2/2 (cos) half a unit of the last place
// from x or 1 for x near 2^-32, x ln 2 half a unit from 1 for exp2 near
// +-2^-64, and log2 near 1, where the result has so few bits in the fixed
// point that the error is a fair part of a unit. Near each point the search
// steps through the neighbouring arguments.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "elementary_helpers.hpp"
#include "numbers/elementary.hpp"
#include "numbers/linked/linked_mpfr.hpp"

namespace talmoren {
namespace {

using elementary::detail::Approximation;
using elementary::detail::Function;

struct Form {
  const char* name;
  Function function;
  std::optional<Approximation> (*approximate)(Extended);
};

bool defeats(const Form& f, Extended x) {
  const std::optional<Approximation> a = f.approximate(x);
  if (!a || elementary::detail::round_approximation(*a)) return false;
  return !(rounded_as_it_is(*a) == elementary::detail::reference(f.function, x));
}

int per_seed = 2;

// Steps m through [m0 - spread, m0 + spread] for x = m * 2^e (with the sign
// given) and prints the first arguments that defeat the form.
void scan(const Form& f, long double m0, int e, bool negative, int spread) {
  int found = 0;
  const auto centre = static_cast<std::uint64_t>(m0);
  for (int d = -spread; d <= spread && found < per_seed; ++d) {
    const std::uint64_t m = centre + static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
    if ((m >> 63) == 0) continue;
    Extended x = Extended::scaled(m, e);
    if (negative) x = -x;
    if (defeats(f, x)) {
      std::printf("      {Function::%s, Extended::from_bits(0x%04X, 0x%016llXULL)},\n", f.name,
                  x.sign_exponent(), static_cast<unsigned long long>(x.significand()));
      ++found;
    }
  }
}

}  // namespace
}  // namespace talmoren

int main(int argc, char** argv) {
  using namespace talmoren;
  namespace d = elementary::detail;
  elementary::set_mpfr_lookup(linked_mpfr_entry);
  if (argc > 1) per_seed = std::atoi(argv[1]);
  const long double two63 = 9223372036854775808.0L;
  const long double ln2 = 0.693147180559945309417232121458176568L;
  const Form sin{"sin", Function::sin, d::approximate_sin};
  const Form cos{"cos", Function::cos, d::approximate_cos};
  const Form tan{"tan", Function::tan, d::approximate_tan};
  const Form atan{"atan", Function::atan, d::approximate_atan};
  const Form log2{"log2", Function::log2, d::approximate_log2};
  const Form exp2{"exp2", Function::exp2, d::approximate_exp2};
  // x = m * 2^e with m in [2^63, 2^64), x near 2^-32: x^3/6 is
  // m^3 2^(2e) / 6 units of x's last place, a half-way point where
  // m^3 = 3 (2k + 1) 2^-2e; x^3/3 likewise with 3/2 (2k + 1).
  for (int e = -95; e <= -92; ++e) {
    for (int k = 0; k < 40; ++k) {
      const long double odd = 2 * k + 1;
      const long double scale = std::ldexp(1.0L, -2 * e - 189);
      const long double s = std::cbrt(3 * odd * scale);
      const long double t = std::cbrt(1.5L * odd * scale);
      if (s >= 1 && s < 2) scan(sin, s * two63, e, false, 8);
      if (t >= 1 && t < 2) scan(tan, t * two63, e, false, 8);
      if (t >= 1 && t < 2) scan(atan, t * two63, e, false, 8);
      // 1 - x^2/2 on the half-way points 1 - (2k+1) 2^-65 below 1: m^2 =
      // (2k+1) 2^(-64-2e).
      const long double c = std::sqrt(odd * std::ldexp(1.0L, -64 - 2 * e - 126));
      if (c >= 1 && c < 2) scan(cos, c * two63, e, false, 8);
    }
  }
  // 2^x = 1 + x ln 2 + ...: the half-way points above 1 are 1 + (2k+1)
  // 2^-64, below it 1 - (2k+1) 2^-65.
  for (int e = -128; e <= -124; ++e) {
    for (int k = 0; k < 40; ++k) {
      const long double odd = 2 * k + 1;
      const long double up = odd * std::ldexp(1.0L, -64 - e - 63) / ln2;
      const long double down = odd * std::ldexp(1.0L, -65 - e - 63) / ln2;
      if (up >= 1 && up < 2) scan(exp2, up * two63, e, false, 8);
      if (down >= 1 && down < 2) scan(exp2, down * two63, e, true, 8);
    }
  }
  // log2 of 1 + j 2^-63 and of 1 - j 2^-64 for small j: the result has
  // few bits in the fixed point, and its error is a fair part of a unit.
  scan(log2, two63 + 0x800, -63, false, 0x7FF);
  scan(log2, (two63 - 0x800) * 2.0L, -64, false, 0x7FF);
  return 0;
}
