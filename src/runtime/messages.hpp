// The message table: texts keyed by a 16-bit code, class in the high byte.
#pragma once

#include <cstdint>
#include <string_view>

namespace talmoren {

namespace msg {
inline constexpr std::uint16_t numbered = 0x1000;  // error number n is 0x1000 + n
inline constexpr std::uint16_t redo_from_start = 0x8000;
inline constexpr std::uint16_t hit_any_key = 0x8007;
inline constexpr std::uint16_t in = 0x8008;
inline constexpr std::uint16_t module = 0x800B;
inline constexpr std::uint16_t at_address = 0x800C;
inline constexpr std::uint16_t break_text = 0x800D;
inline constexpr std::uint16_t startup_class = 0x9800;
}  // namespace msg

// The code of error number n.
constexpr std::uint16_t error_code(std::uint8_t number) {
  return static_cast<std::uint16_t>(msg::numbered + number);
}

// The text of a code; "Unprintable error" for a code the table does not hold.
std::string_view message_text(std::uint16_t code);

}  // namespace talmoren
