#include "windows/console/key_map.hpp"

#include <string_view>

#include "screen/control_bytes.hpp"
#include "screen/cp437.hpp"
#include "screen/key_codes.hpp"

namespace talmoren::windows {

namespace {

namespace sc = keys::scan;

// Virtual-key codes (the console's documented values).
namespace vk {
constexpr std::uint16_t cancel = 0x03;  // Ctrl-Break
constexpr std::uint16_t back = 0x08;
constexpr std::uint16_t tab = 0x09;
constexpr std::uint16_t clear = 0x0C;  // the keypad's centre key
constexpr std::uint16_t enter = 0x0D;
constexpr std::uint16_t shift = 0x10;
constexpr std::uint16_t control = 0x11;
constexpr std::uint16_t menu = 0x12;  // Alt
constexpr std::uint16_t pause = 0x13;
constexpr std::uint16_t capital = 0x14;
constexpr std::uint16_t escape = 0x1B;
constexpr std::uint16_t space = 0x20;
constexpr std::uint16_t prior = 0x21;  // PgUp
constexpr std::uint16_t next = 0x22;   // PgDn
constexpr std::uint16_t end = 0x23;
constexpr std::uint16_t home = 0x24;
constexpr std::uint16_t left = 0x25;
constexpr std::uint16_t up = 0x26;
constexpr std::uint16_t right = 0x27;
constexpr std::uint16_t down = 0x28;
constexpr std::uint16_t snapshot = 0x2C;  // PrtSc
constexpr std::uint16_t insert = 0x2D;
constexpr std::uint16_t del = 0x2E;
constexpr std::uint16_t key_a = 0x41;
constexpr std::uint16_t key_z = 0x5A;
constexpr std::uint16_t left_win = 0x5B;
constexpr std::uint16_t apps = 0x5D;
constexpr std::uint16_t numpad0 = 0x60;
constexpr std::uint16_t numpad9 = 0x69;
constexpr std::uint16_t multiply = 0x6A;
constexpr std::uint16_t add = 0x6B;
constexpr std::uint16_t subtract = 0x6D;
constexpr std::uint16_t decimal = 0x6E;
constexpr std::uint16_t divide = 0x6F;
constexpr std::uint16_t f1 = 0x70;
constexpr std::uint16_t f12 = 0x7B;
constexpr std::uint16_t num_lock = 0x90;
constexpr std::uint16_t scroll_lock = 0x91;
constexpr std::uint16_t left_shift = 0xA0;
constexpr std::uint16_t right_menu = 0xA5;
}  // namespace vk

struct Mods {
  bool alt, ctrl, shift;
};

KeyCode ext(int scan) {
  return KeyCode{0, static_cast<std::uint8_t>(scan)};
}
KeyCode chr(int code) {
  return KeyCode{static_cast<std::uint8_t>(code), 0};
}

// Shift, Ctrl, Alt, the lock keys and the Windows keys pressed alone.
bool modifier_alone(std::uint16_t key) {
  return key == vk::shift || key == vk::control || key == vk::menu || key == vk::capital ||
         key == vk::num_lock || key == vk::scroll_lock || key == vk::pause ||
         (key >= vk::left_win && key <= vk::apps) ||
         (key >= vk::left_shift && key <= vk::right_menu);
}

// The character a UTF-16 unit types: ASCII as itself, anything else as the
// code page 437 byte whose glyph it is, marked as text.
std::optional<KeyCode> typed(char16_t unit) {
  if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF)) return std::nullopt;
  if (unit < 0x80) return chr(unit);
  const auto byte = cp437_from_unicode(static_cast<char32_t>(unit));
  if (!byte) return std::nullopt;
  return KeyCode{*byte, 0, true};
}

// F1 to F12, and their forms with Shift, Ctrl and Alt (Alt before Ctrl
// before Shift, as on the PC).
KeyCode function_key(int n, Mods m) {
  if (n <= 10) {
    const int base = m.alt ? sc::alt_f1 : m.ctrl ? sc::ctrl_f1 : m.shift ? sc::shift_f1 : sc::f1;
    return ext(base + n - 1);
  }
  const int base = m.alt ? sc::alt_f11 : m.ctrl ? sc::ctrl_f11 : m.shift ? sc::shift_f11 : sc::f11;
  return ext(base + n - 11);
}

struct MoveCodes {
  std::uint16_t key;
  std::uint8_t plain, ctrl, alt;
};

// The cursor and editing keys: plain (also with Shift), with Ctrl and with
// Alt as an enhanced keyboard reports them.
constexpr MoveCodes move_codes[] = {
    {vk::up, sc::up, sc::ctrl_up, sc::alt_up},
    {vk::down, sc::down, sc::ctrl_down, sc::alt_down},
    {vk::left, sc::left, sc::ctrl_left, sc::alt_left},
    {vk::right, sc::right, sc::ctrl_right, sc::alt_right},
    {vk::home, sc::home, sc::ctrl_home, sc::alt_home},
    {vk::end, sc::end, sc::ctrl_end, sc::alt_end},
    {vk::prior, sc::page_up, sc::ctrl_page_up, sc::alt_page_up},
    {vk::next, sc::page_down, sc::ctrl_page_down, sc::alt_page_down},
    {vk::insert, sc::insert, sc::ctrl_insert, sc::alt_insert},
    {vk::del, sc::del, sc::ctrl_del, sc::alt_del},
};

// The enhanced keyboard's codes of the keys below with Ctrl and with Alt.
constexpr std::uint8_t ctrl_tab = 148;
constexpr std::uint8_t alt_tab = 165;
constexpr std::uint8_t alt_escape = 1;
constexpr std::uint8_t alt_keypad_enter = 166;

struct PadCodes {
  std::uint16_t key;
  std::uint8_t ctrl, alt;
};

// The keypad's operator keys with Ctrl and with Alt.
constexpr PadCodes pad_codes[] = {
    {vk::multiply, 150, 55},
    {vk::subtract, 142, 74},
    {vk::add, 144, 78},
    {vk::divide, 149, 164},
};

// Enter, Backspace, Tab, Esc and Space.
std::optional<KeyCode> editing_key(std::uint16_t key, Mods m, bool enhanced) {
  switch (key) {
    case vk::enter:
      if (m.alt) return ext(enhanced ? alt_keypad_enter : sc::alt_enter);
      return chr(m.ctrl ? ctl::lf : ctl::cr);
    case vk::back:
      if (m.alt) return ext(sc::alt_backspace);
      return chr(m.ctrl ? ctl::del : ctl::bs);
    case vk::tab:
      if (m.alt) return ext(alt_tab);
      if (m.ctrl) return ext(ctrl_tab);
      if (m.shift) return ext(sc::shift_tab);
      return chr(ctl::tab);
    case vk::escape:
      return m.alt ? ext(alt_escape) : chr(ctl::esc);
    case vk::space:
      return chr(' ');  // a blank also with Shift, Ctrl or Alt
    default:
      return std::nullopt;
  }
}

// Keys that are not characters, or have codes of their own: whether the
// key is one of them, and its code (nothing for a key of no code).
struct Special {
  bool handled = false;
  std::optional<KeyCode> key;
};
Special handled(std::optional<KeyCode> key) {
  return Special{true, key};
}

Special special_key(const ConsoleKeyEvent& e, Mods m) {
  const std::uint16_t key = e.virtual_key;
  if (key >= vk::f1 && key <= vk::f12) return handled(function_key(key - vk::f1 + 1, m));
  for (const MoveCodes& c : move_codes) {
    if (c.key == key) return handled(ext(m.alt ? c.alt : m.ctrl ? c.ctrl : c.plain));
  }
  if (auto k = editing_key(key, m, (e.control_state & key_state::enhanced) != 0)) return handled(k);
  for (const PadCodes& c : pad_codes) {
    if (c.key == key && (m.alt || m.ctrl)) return handled(ext(m.alt ? c.alt : c.ctrl));
  }
  switch (key) {
    case vk::cancel:
      return handled(KeyCode{0, sc::ctrl_break});
    case vk::clear:
      return handled(std::nullopt);  // the keypad's centre key has no code
    case vk::snapshot:
      return handled(m.ctrl ? std::optional<KeyCode>{ext(sc::ctrl_prtsc)} : std::nullopt);
    default:
      break;
  }
  // The keypad's digits and point with Alt type a code that comes when Alt
  // is let go.
  if (m.alt && ((key >= vk::numpad0 && key <= vk::numpad9) || key == vk::decimal)) {
    return handled(std::nullopt);
  }
  return Special{};
}

// Alt with a letter: the scan code of the letter's key on the PC keyboard.
KeyCode alt_letter(std::uint16_t key) {
  static constexpr std::string_view rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr int first_scan[] = {sc::alt_q, sc::alt_a, sc::alt_z};
  for (std::size_t r = 0; r < 3; ++r) {
    const auto pos = rows[r].find(static_cast<char>(key));
    if (pos != std::string_view::npos) return ext(first_scan[r] + static_cast<int>(pos));
  }
  return ext(0);  // not reached: every letter is in a row
}

// Alt with a key of the main block that is no letter, by the key's place
// (its scan code), whatever the layout prints on it: the top row from 1 to
// =, the brackets, the semicolon and quote, the backquote, the backslash,
// the comma, the full stop and the slash.
std::optional<KeyCode> alt_main_key(std::uint16_t scan) {
  if (scan >= 2 && scan <= 13) return ext(sc::alt_1 + (scan - 2));  // 1..9, 0, -, =
  switch (scan) {
    case 26:
    case sc::alt_right_bracket:
    case sc::alt_semicolon:
    case sc::alt_quote:
    case sc::alt_backquote:
    case sc::alt_backslash:
    case sc::alt_comma:
    case sc::alt_period:
    case sc::alt_slash:
      return ext(scan);
    default:
      return std::nullopt;  // no PC code: dropped
  }
}

// Ctrl with a key of the main block that is no letter, by its place: 2 is
// the PC's Ctrl-2 (the code 0), 6 types 30, the minus 31, the brackets and
// the backslash 27, 29 and 28; other keys give nothing.
std::optional<KeyCode> ctrl_main_key(const ConsoleKeyEvent& e) {
  if (e.unicode >= 1 && e.unicode < 0x20) return chr(e.unicode);
  switch (e.scan_code) {
    case 3:
      return ext(sc::ctrl_2);
    case 7:
      return chr(30);
    case 12:
      return chr(31);
    case 26:
      return chr(ctl::esc);
    case 27:
      return chr(29);
    case 43:
      return chr(28);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<KeyCode> console_key(const ConsoleKeyEvent& e) {
  // Alt let go after a code typed on the keypad: the character of that code.
  if (!e.key_down) return e.virtual_key == vk::menu ? typed(e.unicode) : std::nullopt;
  if (modifier_alone(e.virtual_key)) return std::nullopt;
  const std::uint32_t s = e.control_state;
  const Mods m{(s & (key_state::left_alt | key_state::right_alt)) != 0,
               (s & (key_state::left_ctrl | key_state::right_ctrl)) != 0,
               (s & key_state::shift) != 0};
  // AltGr (Ctrl and Alt together) with a key that types a character on this
  // layout: that character.
  if (m.alt && m.ctrl && e.unicode >= 0x20) return typed(e.unicode);
  if (const Special special = special_key(e, m); special.handled) return special.key;
  if (e.virtual_key >= vk::key_a && e.virtual_key <= vk::key_z) {
    if (m.alt) return alt_letter(e.virtual_key);
    if (m.ctrl) return chr(e.virtual_key - vk::key_a + 1);
    return typed(e.unicode);
  }
  if (m.alt) return alt_main_key(e.scan_code);
  if (m.ctrl) return ctrl_main_key(e);
  return typed(e.unicode);
}

}  // namespace talmoren::windows
