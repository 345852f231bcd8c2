// What the C++ library of Debian's emscripten (3.1.6, libc++ 13) lacks of
// C++20 and the rooms use: std::bit_cast, and std::to_chars of a double in
// scientific notation with a precision. Included before every source of the
// WebAssembly build, so the rooms compile unchanged; a newer library that
// has them is used as it is.
#pragma once

#include <version>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#include <bit>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <type_traits>

namespace std {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

// The C library's printf converts a double exactly, digit for digit, and
// rounds to nearest at the precision asked, as to_chars does; its form
// d.ddde+XX is to_chars' scientific form.
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format,
                                int precision) {
  if (format != chars_format::scientific || last - first <= 0) return {last, errc::value_too_large};
  const int n = std::snprintf(first, static_cast<size_t>(last - first), "%.*e", precision, value);
  if (n < 0 || n >= last - first) return {last, errc::value_too_large};
  return {first + n, errc{}};
}

}  // namespace std
#endif
