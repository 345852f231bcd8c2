// The names of the control bytes that the screen, the keyboard, the printer
// and the terminal act on.
#pragma once

#include <cstdint>

namespace talmoren::ctl {

inline constexpr std::uint8_t bel = 7;   // bell
inline constexpr std::uint8_t bs = 8;    // backspace
inline constexpr std::uint8_t tab = 9;   // horizontal tab
inline constexpr std::uint8_t lf = 10;   // line feed
inline constexpr std::uint8_t cr = 13;   // carriage return
inline constexpr std::uint8_t esc = 27;  // escape
inline constexpr std::uint8_t del = 127;

// The first byte that is not a control byte.
inline constexpr std::uint8_t first_printable = 32;

// The code of Ctrl with a key of the 64 to 95 row of the character set:
// ctrl('C') is 3, ctrl('\\') is 28.
constexpr std::uint8_t ctrl(char key) {
  return static_cast<std::uint8_t>(key & 0x1F);
}

}  // namespace talmoren::ctl
