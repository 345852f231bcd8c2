// The functions of the calculator's formulas, each correctly rounded to
// Extended: the exact value rounded once, to nearest with ties to even, with
// gradual underflow. One definition for every machine; GNU MPFR is its
// reference, loaded at the first use that needs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "numbers/extended.hpp"
#include "numbers/wide.hpp"

namespace talmoren::elementary {

// For finite arguments; tan of an argument in [0, 1) only, where it has no
// pole. log2 of a positive argument.
Extended sin(Extended x);
Extended cos(Extended x);
Extended tan(Extended x);
Extended atan(Extended x);
Extended log2(Extended x);
Extended exp2(Extended x);

// Where the entries of MPFR are found: the address of the entry of that
// name, or nullptr with `why` saying what is missing. The platform gives it
// once at the start: a loader that opens the library at the first call, or
// the entries linked into the program. Until one is given, a function that
// needs MPFR fails as a library that cannot be loaded does.
using EntryLookup = void* (*)(const char* name, std::string& why);
void set_mpfr_lookup(EntryLookup lookup);

// The two ways each function is computed, open to the tests.
namespace detail {

// A value (-1)^negative * value * 2^exponent within `error` units of its
// last place of the exact result.
struct Approximation {
  bool negative;
  wide::U128 value;
  int exponent;
  std::uint64_t error;
};

// The fast forms: 128-bit fixed-point series after a table step, for the
// arguments the calculator meets (nothing outside them).
std::optional<Approximation> approximate_sin(Extended x);   // x normal, in (0, 1)
std::optional<Approximation> approximate_cos(Extended x);   // x normal, in (0, 1)
std::optional<Approximation> approximate_tan(Extended x);   // x normal, in (0, 1)
std::optional<Approximation> approximate_atan(Extended x);  // x normal, in (0, 1]
std::optional<Approximation> approximate_log2(Extended x);  // x normal, positive
std::optional<Approximation> approximate_exp2(Extended x);  // |x| < 2^14

// log2 of a power of two (a denormal one too): the whole number, exactly.
std::optional<Extended> exact_log2(Extended x);

// The approximation rounded to Extended when its error cannot move the
// rounding (no half-way point within the error) and the result is normal.
std::optional<Extended> round_approximation(const Approximation& a);

// The reference, through MPFR at 64 bits with the Extended exponent range.
enum class Function { sin, cos, tan, atan, log2, exp2 };
Extended reference(Function f, Extended x);
// How many times the reference has been asked, for the tests that show
// which arguments the fast forms decide alone.
std::uint64_t reference_count();

}  // namespace detail
}  // namespace talmoren::elementary
