// The keys of the Windows console as PC key codes. A key event of the
// console input (its virtual-key code, its scan code, the UTF-16 character
// it types and the state of Ctrl, Alt and Shift) becomes the character code
// and scan code a PC keyboard gave for that key: Ctrl-Left is extended key
// 115, Ctrl-End 117, Alt-A 30, F1 59, Ctrl-A character 1, a typed glyph the
// code page 437 byte that shows it.
//
// The function is pure and takes plain values, not the system's own types,
// so it is the same on every machine the tests run on.
#pragma once

#include <cstdint>
#include <optional>

#include "screen/platform.hpp"

namespace talmoren::windows {

// The bits of a key event's control-key state that the mapping reads (the
// console's documented values).
namespace key_state {
inline constexpr std::uint32_t right_alt = 0x0001;
inline constexpr std::uint32_t left_alt = 0x0002;
inline constexpr std::uint32_t right_ctrl = 0x0004;
inline constexpr std::uint32_t left_ctrl = 0x0008;
inline constexpr std::uint32_t shift = 0x0010;
inline constexpr std::uint32_t enhanced = 0x0100;  // a key of the grey block
}  // namespace key_state

// One key event of the console input.
struct ConsoleKeyEvent {
  bool key_down = true;
  std::uint16_t virtual_key = 0;
  std::uint16_t scan_code = 0;
  char16_t unicode = 0;  // the UTF-16 unit typed; 0 for none
  std::uint32_t control_state = 0;
};

// The PC key code of a key event, or nothing for an event that is no key of
// its own: a key released (except Alt let go after a character code typed
// on the keypad, which types that character), Shift, Ctrl, Alt and the lock
// keys alone, the keypad's centre key, a character with no code page 437
// glyph, half of a surrogate pair.
std::optional<KeyCode> console_key(const ConsoleKeyEvent& event);

}  // namespace talmoren::windows
