// Helpers for the tests of the Extended arithmetic: printing a value with its
// fields, and values written as their bits.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "numbers/extended.hpp"

namespace talmoren {

inline std::string fields(Extended x) {
  char text[48];
  std::snprintf(text, sizeof text, "%04X:%016" PRIX64, x.sign_exponent(), x.significand());
  return text;
}

// gtest prints an Extended by its fields.
inline void PrintTo(Extended x, std::ostream* os) {
  *os << fields(x);
}

// 2^e, exactly (a denormal below 2^-16382).
inline Extended power_of_two(int e) {
  return Extended::scaled(1, e);
}

// m * 2^e with its sign.
inline Extended signed_scaled(bool negative, std::uint64_t m, int e) {
  const Extended x = Extended::scaled(m, e);
  return negative ? -x : x;
}

}  // namespace talmoren
