// Checked Extended arithmetic. Every operation is the IEEE operation of
// extended.hpp (or a function of elementary.hpp) and its result is tested
// before it is handed back: for finite operands an IEEE operation overflows
// exactly when its rounded result is infinite and is invalid exactly when it
// is a NaN, so tests of the operands and of the result find every fault.
#include "numbers/numeric.hpp"

#include "numbers/elementary.hpp"

namespace talmoren {

namespace {

// The Extended nearest to pi/4 and to pi/2 (the significand of pi rounded
// to 64 bits is C90FDAA22168C235, rounded up from ...C234C4C6...).
constexpr Extended quarter_pi = Extended::from_bits(0x3FFE, 0xC90FDAA22168C235ULL);
constexpr Extended half_pi = Extended::from_bits(0x3FFF, 0xC90FDAA22168C235ULL);

// Stores of this magnitude or more round beyond the largest Single:
// 2^128 - 2^103 = 0.FFFFFF8 * 2^128.
constexpr Extended single_overflow = Extended::from_bits(0x407E, 0xFFFFFF8000000000ULL);
// Above this magnitude sin, cos and tan have lost all precision: 2^31.
constexpr Extended trig_limit = Extended::from_bits(0x401E, Extended::integer_bit);
// |exponent * log2(base)| at or above this leaves the Extended range:
// 32767.5, sixteen one bits from 2^14 down.
constexpr Extended pow_limit = Extended::from_bits(0x400D, 0xFFFF000000000000ULL);
// 2^64: a whole exponent of a negative base must lie below it.
constexpr Extended two_to_64 = Extended::from_bits(0x403F, Extended::integer_bit);

// The result of an operation on finite operands: infinite is an overflow,
// NaN an invalid operation; both report error number 6.
Extended checked(Extended r) {
  if (!r.is_finite()) fault(err::overflow);
  return r;
}

void check_operand(Extended x) {
  if (x.is_nan()) fault(err::overflow);
}

bool is_below(Extended a, Extended b) {
  return ext::compare(a, b) == ext::Order::less;
}

// The angle q*P + r, 0 <= r < P, of a magnitude a: q is the octant count
// modulo 8, r the exact remainder.
struct Reduced {
  unsigned octant;
  Extended rest;
};

Reduced reduce(Extended a) {
  const ext::WholeQuotient q = ext::remainder(a, quarter_pi);
  return {static_cast<unsigned>(q.quotient % 8), q.rest};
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
  using elementary::cos;
  using elementary::sin;
  const Extended r = a.rest;
  const Extended c = ext::sub(quarter_pi, r);
  switch (a.octant) {
    case 0:
      return {sin(r), cos(r)};
    case 1:
      return {cos(c), sin(c)};
    case 2:
      return {cos(r), -sin(r)};
    case 3:
      return {sin(c), -cos(c)};
    case 4:
      return {-sin(r), -cos(r)};
    case 5:
      return {-cos(c), -sin(c)};
    case 6:
      return {-cos(r), sin(r)};
    default:
      return {-sin(c), cos(c)};
  }
}

// The tests shared by sin, cos and tan before the reduction.
void check_trig_argument(Extended x) {
  check_operand(x);
  if (is_below(trig_limit, x.abs())) fault(err::illegal_function_call);
}

}  // namespace

namespace arith {

Extended add(Extended a, Extended b) {
  return checked(ext::add(a, b));
}
Extended sub(Extended a, Extended b) {
  return checked(ext::sub(a, b));
}
Extended mul(Extended a, Extended b) {
  return checked(ext::mul(a, b));
}

Extended div(Extended a, Extended b) {
  check_operand(a);
  check_operand(b);
  if (b.is_zero()) {
    // 0/0 is an invalid operation, any other dividend a division by zero.
    if (a.is_zero() || a.is_inf()) fault(err::overflow);
    fault(err::division_by_zero);
  }
  return checked(ext::div(a, b));
}

Single to_single(Extended x) {
  check_operand(x);
  // Decided before the conversion: a value that rounds beyond the Single
  // range has no Single to convert to.
  if (!is_below(x.abs(), single_overflow)) fault(err::overflow);
  // One rounding, to nearest with ties to even, into the normal or the
  // denormal range and down to a zero of the sign of x.
  return ext::to_single(x);
}

Extended floor(Extended x) {
  check_operand(x);
  return ext::floor(x);
}

Extended sqrt(Extended x) {
  check_operand(x);
  if (x.is_zero()) return x;  // keeps the sign of -0
  if (x.signbit()) fault(err::illegal_function_call);
  return checked(ext::sqrt(x));
}

Extended sin(Extended x) {
  if (x.is_zero()) return x;
  check_trig_argument(x);
  const Extended s = sin_cos_of(reduce(x.abs())).sin;
  return x.signbit() ? -s : s;
}

Extended cos(Extended x) {
  if (x.is_zero()) return 1;
  check_trig_argument(x);
  return sin_cos_of(reduce(x.abs())).cos;
}

Extended tan(Extended x) {
  if (x.is_zero()) return x;
  check_trig_argument(x);
  const Reduced a = reduce(x.abs());
  const Extended r = a.rest;
  const Extended c = ext::sub(quarter_pi, r);
  // tan has period 4 octants; in the odd ones it is the cotangent of the
  // complement, in octant 2 minus the cotangent of the rest.
  Extended t;
  switch (a.octant % 4) {
    case 0:
      t = elementary::tan(r);
      break;
    case 1:
      t = div(1, elementary::tan(c));
      break;
    case 2:
      // At a whole multiple of 2P the rest is 0: the pole itself.
      t = -div(1, elementary::tan(r));
      break;
    default:
      t = -elementary::tan(c);
      break;
  }
  t = checked(t);
  return x.signbit() ? -t : t;
}

Extended atan(Extended x) {
  check_operand(x);
  if (x.is_zero()) return x;
  const Extended m = x.abs();
  Extended a;
  if (is_below(Extended(1), m)) {
    a = sub(half_pi, elementary::atan(div(1, m)));
  } else {
    a = elementary::atan(m);
  }
  return x.signbit() ? -a : a;
}

Extended pow(Extended base, Extended exponent) {
  check_operand(base);
  check_operand(exponent);
  if (exponent.is_zero()) return 1;
  if (base.is_zero()) {
    if (exponent.signbit()) fault(err::illegal_function_call);
    return 0;
  }
  bool negate = false;
  if (base.signbit()) {
    const Extended e = exponent.abs();
    if (is_below(e, Extended(1)) || !is_below(e, two_to_64) || !(ext::floor(e) == e)) {
      fault(err::illegal_function_call);
    }
    // Odd when the unit bit of the whole number e is set.
    negate = ext::remainder(e, Extended(2)).rest == Extended(1);
    base = -base;
  }
  // 2^t with t = exponent * log2(base); |t| of 32767.5 or more is beyond the
  // Extended range: an overflow upwards, a zero downwards (negated, like any
  // other result, for a negative base with an odd exponent).
  const Extended t = ext::mul(exponent, elementary::log2(base));
  if (t.is_nan()) fault(err::overflow);
  if (!is_below(t.abs(), pow_limit)) {
    if (!t.signbit()) fault(err::overflow);
    return negate ? -Extended() : Extended();
  }
  const Extended p = checked(elementary::exp2(t));
  return negate ? -p : p;
}

bool less(Extended a, Extended b) {
  check_operand(a);
  check_operand(b);
  return ext::compare(a, b) == ext::Order::less;
}

bool less_equal(Extended a, Extended b) {
  check_operand(a);
  check_operand(b);
  const ext::Order o = ext::compare(a, b);
  return o == ext::Order::less || o == ext::Order::equal;
}

bool greater(Extended a, Extended b) {
  check_operand(a);
  check_operand(b);
  return ext::compare(a, b) == ext::Order::greater;
}

bool equal(Extended a, Extended b) {
  check_operand(a);
  check_operand(b);
  return ext::compare(a, b) == ext::Order::equal;
}

}  // namespace arith
}  // namespace talmoren
