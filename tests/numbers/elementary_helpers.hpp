// Helpers for the tests of the functions' fast forms.
#pragma once

#include <cstdint>

#include "numbers/elementary.hpp"
#include "numbers/extended.hpp"
#include "numbers/wide.hpp"

namespace talmoren {

// A fast form's approximation rounded to nearest, ties to even, as if it had
// no error: what the fast form would give if it never asked MPFR.
inline Extended rounded_as_it_is(const elementary::detail::Approximation& a) {
  const int drop = 128 - wide::leading_zeros(a.value) - 64;
  if (drop <= 0) return Extended::scaled(a.value.lo, a.exponent);
  std::uint64_t kept = wide::shift_right(a.value, drop).lo;
  const bool half = wide::bit(a.value, drop - 1);
  const bool rest = wide::low_bits_set(a.value, drop - 1);
  int exponent = a.exponent + drop;
  if (half && (rest || (kept & 1U) != 0) && ++kept == 0) {
    kept = Extended::integer_bit;
    ++exponent;
  }
  const Extended x = Extended::scaled(kept, exponent);
  return a.negative ? -x : x;
}

}  // namespace talmoren
