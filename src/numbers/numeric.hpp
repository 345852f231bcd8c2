// Numeric rules of the calculator: Single storage, Extended intermediates, and
// one checked step per operation. The first fault of an evaluation throws a
// Fault carrying its error number; no later step runs.
#pragma once

#include <cstdint>
#include <limits>

#include "numbers/extended.hpp"

namespace talmoren {

static_assert(std::numeric_limits<Single>::is_iec559 && sizeof(Single) == 4,
              "Single must be IEEE binary32");

// Error numbers of the faults the system raises.
namespace err {
inline constexpr std::uint8_t illegal_function_call = 5;
inline constexpr std::uint8_t overflow = 6;
inline constexpr std::uint8_t out_of_memory = 7;
inline constexpr std::uint8_t division_by_zero = 11;
inline constexpr std::uint8_t type_mismatch = 13;
inline constexpr std::uint8_t out_of_string_space = 14;
inline constexpr std::uint8_t device_timeout = 24;
inline constexpr std::uint8_t device_fault = 25;
inline constexpr std::uint8_t out_of_paper = 27;
inline constexpr std::uint8_t device_io_error = 57;
inline constexpr std::uint8_t input_past_end = 62;
inline constexpr std::uint8_t device_unavailable = 68;
inline constexpr std::uint8_t permission_denied = 70;
}  // namespace err

// A fault that ends an evaluation. Thrown by value; outside the reading of a
// typed answer it ends the program with the report of its error number.
struct Fault {
  std::uint8_t error_number;
};

// Ends the evaluation with the fault of this error number.
[[noreturn]] inline void fault(std::uint8_t error_number) {
  throw Fault{error_number};
}

namespace arith {

// Each function is one checked step: the exact result rounded once to
// Extended, or a thrown Fault. The arithmetic is Extended's own
// (extended.hpp), so there are no settings to put in force and nothing to
// reset after a fault: the same rules hold from the first step on every
// machine.
Extended add(Extended a, Extended b);
Extended sub(Extended a, Extended b);
Extended mul(Extended a, Extended b);
Extended div(Extended a, Extended b);

// Store into a Single: nearest, ties to even; denormals and signed zero
// below the normal range; overflow fault from 2^128 - 2^103 up.
Single to_single(Extended x);

Extended floor(Extended x);
Extended sqrt(Extended x);
Extended sin(Extended x);
Extended cos(Extended x);
Extended tan(Extended x);
Extended atan(Extended x);
Extended pow(Extended base, Extended exponent);

// Exact comparisons; -0 equals +0.
bool less(Extended a, Extended b);
bool less_equal(Extended a, Extended b);
bool greater(Extended a, Extended b);
bool equal(Extended a, Extended b);

}  // namespace arith
}  // namespace talmoren
