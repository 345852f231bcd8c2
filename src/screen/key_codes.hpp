// The key codes that have a meaning of their own: the two character codes
// that are no typed character, and the scan codes of the extended keys, as a
// PC keyboard reports them (an extended key has character code 0).
#pragma once

#include <cstdint>

namespace talmoren::keys {

// Character 253: dropped by the line editor and the key poll.
inline constexpr std::uint8_t dropped_char = 253;
// The character that a byte 0 of redirected input types.
inline constexpr std::uint8_t stream_nul_char = 254;

namespace scan {
inline constexpr std::uint8_t ctrl_break = 0;  // with character code 0
inline constexpr std::uint8_t ctrl_2 = 3;
inline constexpr std::uint8_t alt_backspace = 14;
inline constexpr std::uint8_t shift_tab = 15;
// Alt with a letter: the letter keys' rows, Q to P, A to L and Z to M.
inline constexpr std::uint8_t alt_q = 16;
inline constexpr std::uint8_t alt_o = 24;
inline constexpr std::uint8_t alt_p = 25;
inline constexpr std::uint8_t alt_right_bracket = 27;
inline constexpr std::uint8_t alt_enter = 28;
inline constexpr std::uint8_t alt_a = 30;
inline constexpr std::uint8_t alt_l = 38;
inline constexpr std::uint8_t alt_semicolon = 39;
inline constexpr std::uint8_t alt_quote = 40;
inline constexpr std::uint8_t alt_backquote = 41;
inline constexpr std::uint8_t alt_backslash = 43;
inline constexpr std::uint8_t alt_z = 44;
inline constexpr std::uint8_t alt_m = 50;
inline constexpr std::uint8_t alt_comma = 51;
inline constexpr std::uint8_t alt_period = 52;
inline constexpr std::uint8_t alt_slash = 53;
inline constexpr std::uint8_t f1 = 59;
inline constexpr std::uint8_t f10 = 68;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
// F1 to F10 with Shift, Ctrl and Alt: ten codes each from these.
inline constexpr std::uint8_t shift_f1 = 84;
inline constexpr std::uint8_t ctrl_f1 = 94;
inline constexpr std::uint8_t alt_f1 = 104;
inline constexpr std::uint8_t alt_f10 = 113;
inline constexpr std::uint8_t ctrl_prtsc = 114;
inline constexpr std::uint8_t ctrl_left = 115;
inline constexpr std::uint8_t ctrl_right = 116;
inline constexpr std::uint8_t ctrl_end = 117;
inline constexpr std::uint8_t ctrl_page_down = 118;
inline constexpr std::uint8_t ctrl_home = 119;
// Alt-1 to Alt-= along the top row: 1 to 9, 0, - and =.
inline constexpr std::uint8_t alt_1 = 120;
inline constexpr std::uint8_t alt_0 = 129;
inline constexpr std::uint8_t alt_minus = 130;
inline constexpr std::uint8_t alt_equals = 131;
inline constexpr std::uint8_t ctrl_page_up = 132;
// F11 and F12, plain and with Shift, Ctrl and Alt: two codes each.
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
inline constexpr std::uint8_t shift_f11 = 135;
inline constexpr std::uint8_t ctrl_f11 = 137;
inline constexpr std::uint8_t alt_f11 = 139;
inline constexpr std::uint8_t alt_f12 = 140;
// The cursor and editing keys with Ctrl and with Alt, as an enhanced
// keyboard reports them.
inline constexpr std::uint8_t ctrl_up = 141;
inline constexpr std::uint8_t ctrl_down = 145;
inline constexpr std::uint8_t ctrl_insert = 146;
inline constexpr std::uint8_t ctrl_del = 147;
inline constexpr std::uint8_t alt_home = 151;
inline constexpr std::uint8_t alt_up = 152;
inline constexpr std::uint8_t alt_page_up = 153;
inline constexpr std::uint8_t alt_left = 155;
inline constexpr std::uint8_t alt_right = 157;
inline constexpr std::uint8_t alt_end = 159;
inline constexpr std::uint8_t alt_down = 160;
inline constexpr std::uint8_t alt_page_down = 161;
inline constexpr std::uint8_t alt_insert = 162;
inline constexpr std::uint8_t alt_del = 163;
}  // namespace scan

}  // namespace talmoren::keys
