// The waits of the tests, stretched by the machine they run on, so that a
// test fails for what it checks and never because a slow or busy machine (a
// target run under its emulator, one core shared with other tests) took
// longer than an idle one would. A wait that only bounds a fault (a child
// that would hang for ever, a marker that never comes) is scaled; the time
// limits that the program itself is given are not.
//
// The factor is TALMOREN_TEST_TIME_SCALE when set (ctest sets the build's,
// which is 10 for a target run under its emulator and 1 otherwise), else
// the build's; times 4 / the processors this process may use, when those
// are fewer than 4.
#pragma once

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#ifndef TALMOREN_TEST_TIME_SCALE_DEFAULT
#define TALMOREN_TEST_TIME_SCALE_DEFAULT 1
#endif

namespace talmoren::test_clock {

inline double factor_from(const char* text, double fallback) {
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  return (end != text && value >= 1.0 && value <= 1000.0) ? value : fallback;
}

inline double processor_factor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1.0;
  const int count = CPU_COUNT(&set);
  return count > 0 && count < 4 ? 4.0 / count : 1.0;
}

inline double scale() {
  static const double value =
      factor_from(std::getenv("TALMOREN_TEST_TIME_SCALE"), TALMOREN_TEST_TIME_SCALE_DEFAULT) *
      processor_factor();
  return value;
}

// A bound of `base` on an idle native machine, stretched by the factor.
template <typename Rep, typename Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> base) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(base).count();
  return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(ms) * scale()));
}

// The same for alarm(): whole seconds, at least one.
inline unsigned scaled_seconds(unsigned base) {
  return std::max(1u, static_cast<unsigned>(static_cast<double>(base) * scale()));
}

// A poll() timeout in milliseconds, for a bound of `base_ms`.
inline int scaled_ms(int base_ms) {
  return static_cast<int>(static_cast<double>(base_ms) * scale());
}

}  // namespace talmoren::test_clock
