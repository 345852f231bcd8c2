// Checked Extended arithmetic. Every operation is computed in long double
// (the x87 80-bit format) and its result is tested before it is handed back:
// for finite operands an IEEE operation overflows exactly when its rounded
// result is infinite and is invalid exactly when it is a NaN, so tests of the
// operands and of the result find every fault without relying on the
// floating-point status flags, which the optimiser is free to disturb.
#include "numbers/numeric.hpp"

#include <math.h>

#include <cfenv>

namespace talmoren {

namespace {

// The Extended nearest to pi/4 and to pi/2 (the significand of pi rounded
// to 64 bits is C90FDAA22168C235, rounded up from ...C234C4C6...).
constexpr Extended quarter_pi = 0xC90FDAA22168C235p-64L;
constexpr Extended half_pi = 0xC90FDAA22168C235p-63L;

// Stores of this magnitude or more round beyond the largest Single.
constexpr Extended single_overflow = 0x1p128L - 0x1p103L;
// Above this magnitude sin, cos and tan have lost all precision.
constexpr Extended trig_limit = 0x1p31L;
// |exponent * log2(base)| at or above this leaves the Extended range.
constexpr Extended pow_limit = 32767.5L;
// From this magnitude on every Extended is a whole number.
constexpr Extended all_whole = 0x1p63L;

// The result of an operation on finite operands: infinite is an overflow,
// NaN an invalid operation; both report error number 6.
Extended checked(Extended r) {
  if (!isfinite(r)) fault(err::overflow);
  return r;
}

void check_operand(Extended x) {
  if (isnan(x)) fault(err::overflow);
}

// The angle q*P + r, 0 <= r < P, of a magnitude a: q is the octant count
// modulo 8, r the exact remainder.
struct Reduced {
  unsigned octant;
  Extended rest;
};

Reduced reduce(Extended a) {
  const Extended r = fmodl(a, quarter_pi);  // exact
  // a - r is q*P to within a rounding of 2^-64 relative; with q below 2^32
  // the quotient is within far less than 1/2 of the whole number q.
  const Extended q = roundl((a - r) / quarter_pi);
  const auto count = static_cast<unsigned long long>(q);
  return {static_cast<unsigned>(count % 8), r};
}

// sin and cos of the reduced angle, octant by octant. The angle is
// j*P + r, with P standing for pi/4, so the complement in the odd octants
// is P - r, which is exact: r and P are both whole multiples of 2^-64 when
// q > 0, and P - r is then below 1.
struct SinCos {
  Extended sin;
  Extended cos;
};

SinCos sin_cos_of(const Reduced& a) {
  const Extended r = a.rest;
  const Extended c = quarter_pi - r;
  switch (a.octant) {
    case 0:
      return {sinl(r), cosl(r)};
    case 1:
      return {cosl(c), sinl(c)};
    case 2:
      return {cosl(r), -sinl(r)};
    case 3:
      return {sinl(c), -cosl(c)};
    case 4:
      return {-sinl(r), -cosl(r)};
    case 5:
      return {-cosl(c), -sinl(c)};
    case 6:
      return {-cosl(r), sinl(r)};
    default:
      return {-sinl(c), cosl(c)};
  }
}

// The tests shared by sin, cos and tan before the reduction.
void check_trig_argument(Extended x) {
  check_operand(x);
  if (fabsl(x) > trig_limit) fault(err::illegal_function_call);
}

}  // namespace

void put_arithmetic_settings_in_force() {
  std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
  // x87 control word: all exceptions masked (faults are found by testing the
  // results, never by traps), precision control 11 = 64-bit significand,
  // rounding control 00 = nearest, ties to even.
  std::uint16_t cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  cw = static_cast<std::uint16_t>((cw & ~0x0F3Fu) | 0x033Fu);
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
#endif
  std::feclearexcept(FE_ALL_EXCEPT);
}

namespace arith {

Extended add(Extended a, Extended b) {
  return checked(a + b);
}
Extended sub(Extended a, Extended b) {
  return checked(a - b);
}
Extended mul(Extended a, Extended b) {
  return checked(a * b);
}

Extended div(Extended a, Extended b) {
  check_operand(a);
  check_operand(b);
  if (b == 0) {
    // 0/0 is an invalid operation, any other dividend a division by zero.
    if (a == 0 || isinf(a)) fault(err::overflow);
    fault(err::division_by_zero);
  }
  return checked(a / b);
}

Single to_single(Extended x) {
  check_operand(x);
  // Decided before the conversion: a value that rounds beyond the Single
  // range has no Single to convert to.
  if (fabsl(x) >= single_overflow) fault(err::overflow);
  // The x87 store rounds once, to nearest with ties to even, into the
  // normal or the denormal range and down to a zero of the sign of x.
  volatile Single s = static_cast<Single>(x);
  return s;
}

Extended floor(Extended x) {
  check_operand(x);
  if (x == 0 || fabsl(x) >= all_whole) return x;
  return floorl(x);
}

Extended sqrt(Extended x) {
  check_operand(x);
  if (x == 0) return x;  // keeps the sign of -0
  if (x < 0) fault(err::illegal_function_call);
  return checked(sqrtl(x));
}

Extended sin(Extended x) {
  if (x == 0) return x;
  check_trig_argument(x);
  const Extended s = sin_cos_of(reduce(fabsl(x))).sin;
  return signbit(x) ? -s : s;
}

Extended cos(Extended x) {
  if (x == 0) return 1;
  check_trig_argument(x);
  return sin_cos_of(reduce(fabsl(x))).cos;
}

Extended tan(Extended x) {
  if (x == 0) return x;
  check_trig_argument(x);
  const Reduced a = reduce(fabsl(x));
  const Extended r = a.rest;
  const Extended c = quarter_pi - r;
  // tan has period 4 octants; in the odd ones it is the cotangent of the
  // complement, in octant 2 minus the cotangent of the rest.
  Extended t = 0;
  switch (a.octant % 4) {
    case 0:
      t = tanl(r);
      break;
    case 1:
      t = div(1, tanl(c));
      break;
    case 2:
      // At a whole multiple of 2P the rest is 0: the pole itself.
      t = -div(1, tanl(r));
      break;
    default:
      t = -tanl(c);
      break;
  }
  t = checked(t);
  return signbit(x) ? -t : t;
}

Extended atan(Extended x) {
  check_operand(x);
  if (x == 0) return x;
  const Extended m = fabsl(x);
  Extended a = 0;
  if (m > 1) {
    a = sub(half_pi, atanl(div(1, m)));
  } else {
    a = atanl(m);
  }
  return signbit(x) ? -a : a;
}

Extended pow(Extended base, Extended exponent) {
  check_operand(base);
  check_operand(exponent);
  if (exponent == 0) return 1;
  if (base == 0) {
    if (exponent < 0) fault(err::illegal_function_call);
    return 0;
  }
  bool negate = false;
  if (base < 0) {
    const Extended e = fabsl(exponent);
    if (e < 1 || e >= 0x1p64L || floorl(e) != e) fault(err::illegal_function_call);
    negate = fmodl(e, 2) != 0;
    base = -base;
  }
  // 2^t with t = exponent * log2(base); |t| of 32767.5 or more is beyond the
  // Extended range: an overflow upwards, a zero downwards (negated, like any
  // other result, for a negative base with an odd exponent).
  const Extended t = exponent * log2l(base);
  if (isnan(t)) fault(err::overflow);
  if (fabsl(t) >= pow_limit) {
    if (t > 0) fault(err::overflow);
    return negate ? -0.0L : 0.0L;
  }
  const Extended p = checked(exp2l(t));
  return negate ? -p : p;
}

bool less(Extended a, Extended b) {
  check_operand(a);
  check_operand(b);
  return a < b;
}

bool less_equal(Extended a, Extended b) {
  check_operand(a);
  check_operand(b);
  return a <= b;
}

bool greater(Extended a, Extended b) {
  check_operand(a);
  check_operand(b);
  return a > b;
}

bool equal(Extended a, Extended b) {
  check_operand(a);
  check_operand(b);
  return a == b;
}

}  // namespace arith
}  // namespace talmoren
