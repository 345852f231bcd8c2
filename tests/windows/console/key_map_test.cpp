/*
 * Checks console_key, which turns a Windows console key event into the PC's key code, or into
 * nothing. A table pairs events with the codes they must give, and the first test compares the two
 * as text, so a failing row can be read in the report. The second test uses no table: it generates
 * events over a range of virtual keys, scan codes and modifiers, notes the extended codes that
 * come back, and then requires each code of a fixed set to be among them.
 */
#include "windows/console/key_map.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "screen/key_codes.hpp"

namespace talmoren::windows {
namespace {

namespace st = key_state;
// These short names stand for the left-hand keys; the rows for Ctrl-T, Ctrl-Right and Alt-P name
// the right-hand ones, so the table covers both sides.
constexpr std::uint32_t ctrl = st::left_ctrl;
constexpr std::uint32_t alt = st::left_alt;
constexpr std::uint32_t shift = st::shift;
// Windows reports AltGr as right Alt together with left Ctrl. The pair has to be told from plain
// Alt: with '@' on the Q key it must give the character, while Alt-Q gives extended 16.
constexpr std::uint32_t alt_gr = st::right_alt | st::left_ctrl;

struct KeyCase {
  const char* name;
  ConsoleKeyEvent event;
  // No value means that the event must give no key at all. That differs from ext(0), the code with
  // both numbers zero, which Ctrl-Break must give.
  std::optional<KeyCode> key;
};

// An extended key has character 0 and its code in the second number. The cast lets the table use
// plain integers, but one above 255 would wrap silently.
KeyCode ext(int scan) {
  return KeyCode{0, static_cast<std::uint8_t>(scan)};
}
KeyCode chr(int code) {
  return KeyCode{static_cast<std::uint8_t>(code), 0};
}
// The third member set to true marks a typed glyph whose byte may equal a control code. The
// section sign is glyph(21), so it stays distinct from chr(21), which has the same two numbers.
KeyCode glyph(int code) {
  return KeyCode{static_cast<std::uint8_t>(code), 0, true};
}
// Builds a key press, with no modifiers unless a state is given. The rows for keys let go spell
// the event out instead, because their first member must be false.
ConsoleKeyEvent down(std::uint16_t vk, std::uint16_t scan, char16_t unicode,
                     std::uint32_t state = 0) {
  return ConsoleKeyEvent{true, vk, scan, unicode, state};
}

// The events as the console reports them for a US layout: virtual key, scan
// code, the UTF-16 unit and the control state.
const KeyCase cases[] = {
    // Typed characters.
    {"letter", down(0x41, 30, u'a'), chr('a')},
    {"shifted letter", down(0x41, 30, u'A', shift), chr('A')},
    {"digit", down(0x35, 6, u'5'), chr('5')},
    {"keypad digit", down(0x65, 76, u'5', 0x20), chr('5')},
    {"e acute as its code page 437 byte", down(0xDE, 40, u'\u00e9'), glyph(130)},
    {"one half", down(0xDC, 43, u'\u00bd'), glyph(171)},
    {"section sign is a glyph, not Ctrl-U", down(0xDC, 43, u'\u00a7'), glyph(21)},
    {"box line typed", down(0, 0, u'\u2550'), glyph(205)},
    {"no glyph in code page 437", down(0x45, 18, u'\u20ac'), std::nullopt},
    {"half of a surrogate pair", down(0, 0, u'\xd83d'), std::nullopt},
    {"AltGr with a character", down(0x51, 16, u'@', alt_gr), chr('@')},
    {"Alt let go after a keypad code", ConsoleKeyEvent{false, 0x12, 56, u'\u00e4', 0}, glyph(132)},
    {"a key let go", ConsoleKeyEvent{false, 0x41, 30, u'a', 0}, std::nullopt},
    {"Alt let go alone", ConsoleKeyEvent{false, 0x12, 56, 0, 0}, std::nullopt},
    // Control characters.
    {"Ctrl-A", down(0x41, 30, 1, ctrl), chr(1)},
    {"Ctrl-C is a key", down(0x43, 46, 3, ctrl), chr(3)},
    {"Ctrl-T", down(0x54, 20, 20, st::right_ctrl), chr(20)},
    {"Ctrl-Shift-Z", down(0x5A, 44, 26, ctrl | shift), chr(26)},
    {"Ctrl-2 is the PC's extended 3", down(0x32, 3, 0, ctrl), ext(3)},
    {"Ctrl-6", down(0x36, 7, 0x1E, ctrl | shift), chr(30)},
    {"Ctrl-minus", down(0xBD, 12, 0, ctrl), chr(31)},
    {"Ctrl-backslash", down(0xDC, 43, 0x1C, ctrl), chr(28)},
    {"Ctrl-right bracket", down(0xDD, 27, 0, ctrl), chr(29)},
    {"Ctrl-1 has no code", down(0x31, 2, 0, ctrl), std::nullopt},
    {"Ctrl-Break", down(0x03, 70, 0, ctrl), ext(0)},
    // Enter, Backspace, Tab, Esc, Space.
    {"Enter", down(0x0D, 28, u'\r'), chr(13)},
    {"Ctrl-Enter", down(0x0D, 28, u'\n', ctrl), chr(10)},
    {"Alt-Enter", down(0x0D, 28, 0, alt), ext(28)},
    {"Alt with the keypad's Enter", down(0x0D, 28, 0, alt | st::enhanced), ext(166)},
    {"Backspace", down(0x08, 14, 8), chr(8)},
    {"Ctrl-Backspace", down(0x08, 14, 127, ctrl), chr(127)},
    {"Alt-Backspace", down(0x08, 14, 0, alt), ext(14)},
    {"Tab", down(0x09, 15, 9), chr(9)},
    {"Shift-Tab", down(0x09, 15, 0, shift), ext(15)},
    {"Ctrl-Tab", down(0x09, 15, 0, ctrl), ext(148)},
    {"Esc", down(0x1B, 1, 27), chr(27)},
    {"Alt-Esc", down(0x1B, 1, 0, alt), ext(1)},
    {"Ctrl-Space is a blank", down(0x20, 57, u' ', ctrl), chr(' ')},
    // Function keys.
    {"F1", down(0x70, 59, 0), ext(59)},
    {"F10", down(0x79, 68, 0), ext(68)},
    {"Shift-F1", down(0x70, 59, 0, shift), ext(84)},
    {"Ctrl-F5", down(0x74, 63, 0, ctrl), ext(98)},
    {"Alt-F10", down(0x79, 68, 0, alt), ext(113)},
    {"Alt before Ctrl and Shift", down(0x70, 59, 0, alt | ctrl | shift), ext(104)},
    {"F11", down(0x7A, 87, 0), ext(133)},
    {"F12", down(0x7B, 88, 0), ext(134)},
    {"Shift-F12", down(0x7B, 88, 0, shift), ext(136)},
    {"Ctrl-F11", down(0x7A, 87, 0, ctrl), ext(137)},
    {"Alt-F12", down(0x7B, 88, 0, alt), ext(140)},
    // Cursor and editing keys.
    {"Left", down(0x25, 75, 0, st::enhanced), ext(75)},
    {"Right", down(0x27, 77, 0), ext(77)},
    {"Shift-Right is Right", down(0x27, 77, 0, shift), ext(77)},
    {"Home", down(0x24, 71, 0), ext(71)},
    {"End", down(0x23, 79, 0), ext(79)},
    {"Up", down(0x26, 72, 0), ext(72)},
    {"Down", down(0x28, 80, 0), ext(80)},
    {"PgUp", down(0x21, 73, 0), ext(73)},
    {"PgDn", down(0x22, 81, 0), ext(81)},
    {"Ins", down(0x2D, 82, 0), ext(82)},
    {"Del", down(0x2E, 83, 0), ext(83)},
    {"Ctrl-Left", down(0x25, 75, 0, ctrl), ext(115)},
    {"Ctrl-Right", down(0x27, 77, 0, st::right_ctrl), ext(116)},
    {"Ctrl-End", down(0x23, 79, 0, ctrl), ext(117)},
    {"Ctrl-PgDn", down(0x22, 81, 0, ctrl), ext(118)},
    {"Ctrl-Home", down(0x24, 71, 0, ctrl), ext(119)},
    {"Ctrl-PgUp", down(0x21, 73, 0, ctrl), ext(132)},
    {"Ctrl-Up", down(0x26, 72, 0, ctrl), ext(141)},
    {"Ctrl-Del", down(0x2E, 83, 0, ctrl), ext(147)},
    {"Alt-Home", down(0x24, 71, 0, alt | st::enhanced), ext(151)},
    {"Alt-Left", down(0x25, 75, 0, alt), ext(155)},
    {"Alt-Del", down(0x2E, 83, 0, alt), ext(163)},
    // Alt with the keys of the main block.
    {"Alt-A", down(0x41, 30, u'a', alt), ext(30)},
    {"Alt-Q", down(0x51, 16, u'q', alt), ext(16)},
    {"Alt-P", down(0x50, 25, u'p', st::right_alt), ext(25)},
    {"Alt-L", down(0x4C, 38, u'l', alt), ext(38)},
    {"Alt-Z", down(0x5A, 44, u'z', alt), ext(44)},
    {"Alt-M", down(0x4D, 50, u'm', alt), ext(50)},
    {"Alt-Shift-A", down(0x41, 30, u'A', alt | shift), ext(30)},
    {"Ctrl-Alt-A without a character is Alt-A", down(0x41, 30, 0, alt | ctrl), ext(30)},
    {"Alt-1", down(0x31, 2, u'1', alt), ext(120)},
    {"Alt-9", down(0x39, 10, u'9', alt), ext(128)},
    {"Alt-0", down(0x30, 11, u'0', alt), ext(129)},
    {"Alt-minus", down(0xBD, 12, u'-', alt), ext(130)},
    {"Alt-equals", down(0xBB, 13, u'=', alt), ext(131)},
    {"Alt-left bracket", down(0xDB, 26, u'[', alt), ext(26)},
    {"Alt-semicolon", down(0xBA, 39, u';', alt), ext(39)},
    {"Alt-slash", down(0xBF, 53, u'/', alt), ext(53)},
    // The keypad.
    {"keypad star", down(0x6A, 55, u'*'), chr('*')},
    {"Ctrl with the keypad's minus", down(0x6D, 74, u'-', ctrl), ext(142)},
    {"Alt with the keypad's plus", down(0x6B, 78, u'+', alt), ext(78)},
    {"Alt with a keypad digit types nothing yet", down(0x64, 75, 0, alt | 0x20), std::nullopt},
    {"the keypad's centre key", down(0x0C, 76, 0), std::nullopt},
    {"Ctrl-PrtSc", down(0x2C, 55, 0, ctrl), ext(114)},
    // Keys that are no key of their own.
    {"Shift alone", down(0x10, 42, 0, shift), std::nullopt},
    {"Ctrl alone", down(0x11, 29, 0, ctrl), std::nullopt},
    {"Alt alone", down(0x12, 56, 0, alt), std::nullopt},
    {"Caps Lock", down(0x14, 58, 0), std::nullopt},
    {"the Windows key", down(0x5B, 91, 0, st::enhanced), std::nullopt},
};

// Includes all three members, so a wrong text mark fails the comparison too: glyph(130) becomes
// "130/0 text", ext(59) becomes "0/59", and a missing key becomes "nothing".
std::string shown(const std::optional<KeyCode>& k) {
  if (!k) return "nothing";
  return std::to_string(k->ch) + "/" + std::to_string(k->scan) + (k->text ? " text" : "");
}

TEST(WindowsKeyMap, EveryKeyGivesThePcCode) {
  for (const KeyCase& c : cases) {
    // EXPECT lets the loop go on after a mismatch, so one run reports all the failing rows, each
    // by its name.
    EXPECT_EQ(shown(console_key(c.event)), shown(c.key)) << c.name;
  }
}

// Every code that the key menus and the line editor act on comes from some
// key of the console: the extended keys the key poll accepts (3, 15 to 25,
// 30 to 38, 44 to 50, 59 to 68, 71 to 73, 75, 77, 79 to 140).
TEST(WindowsKeyMap, EveryAcceptedExtendedKeyCanBeTyped) {
  bool reached[256] = {};
  // Each modifier is tried alone. Combinations and the enhanced flag are left to the table.
  const std::uint32_t states[] = {0, shift, ctrl, alt};
  for (std::uint32_t state : states) {
    for (int key = 1; key < 256; ++key) {
      // Scan codes up to 89 take in F12, whose code is 88.
      for (int scan = 0; scan < 90; ++scan) {
        // The character is always 0, so a code counts as reached only if the key, scan code and
        // state suffice to give it.
        const auto k = console_key(
            down(static_cast<std::uint16_t>(key), static_cast<std::uint16_t>(scan), 0, state));
        // The test for a value must come first, since many of these events may give no key.
        // Results with a character, such as 31 for Ctrl-minus, are not extended codes and are
        // passed over.
        if (k && k->ch == 0) reached[k->scan] = true;
      }
    }
  }
  // The bound of 140 also closes the last range below, which has no upper limit of its own. Higher
  // codes, such as 141 for Ctrl-Up, are checked by the table alone.
  for (int scan = 0; scan <= 140; ++scan) {
    const bool accepted = scan == 3 || (scan >= 15 && scan <= 25) || (scan >= 30 && scan <= 38) ||
                          (scan >= 44 && scan <= 50) || (scan >= 59 && scan <= 68) ||
                          (scan >= 71 && scan <= 73) || scan == 75 || scan == 77 || scan >= 79;
    // The check runs one way: a code that is reached but not in the set, such as 1 from Alt-Esc,
    // is no failure.
    if (accepted) {
      EXPECT_TRUE(reached[scan]) << "no key gives extended " << scan;
    }
  }
}

}  // namespace
}  // namespace talmoren::windows
