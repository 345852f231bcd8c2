/*
 * Checks what read_capabilities makes of the installed terminfo entries, and what it returns when
 * there is no entry. The first test sets one table of expected features against ten terminals, the
 * second looks at exact strings and key sequences, and the third passes names that lead to no
 * entry. The last calls without_padding directly. The first two need the system's entries
 * installed: they fail, rather than skip, without them.
 */
#include "posix/terminal/terminfo.hpp"

#include <gtest/gtest.h>

#include <string>

namespace talmoren {
namespace {

// Scans for the pair as a whole, so the bytes listed under another key do not count, and other
// strings for the same key do no harm.
bool has_key(const TerminalCapabilities& caps, const std::string& bytes, KeyCode key) {
  for (const auto& [s, k] : caps.keys) {
    if (s == bytes && k == key) return true;
  }
  return false;
}

// The entries of the terminals tested, as Debian ships them (ncurses-base and
// ncurses-term): what each says about the features the painter chooses by.
TEST(Terminfo, EntriesOfTheTerminalsTested) {
  // The flags are filled by position, so a new one needs a value at the same place in each row; a
  // value left off the end would silently become false.
  const struct {
    const char* term;
    bool keypad, alternate, shapes, hide, autowrap, insert_delete, region, column;
  } cases[] = {
      {"xterm", true, true, false, true, true, true, true, true},
      {"xterm-256color", true, true, false, true, true, true, true, true},
      {"st-256color", true, true, false, true, false, true, true, true},
      {"alacritty", true, true, true, true, true, true, true, true},
      {"rxvt-unicode-256color", true, true, false, true, true, true, true, true},
      {"tmux-256color", true, true, true, true, false, true, true, true},
      {"screen", true, true, false, true, false, true, true, true},
      {"linux", false, false, false, true, true, true, true, true},
      {"eterm-color", false, true, false, false, false, true, true, false},
      {"vt100", true, false, false, false, true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    const TerminalCapabilities caps = read_capabilities(c.term);
    EXPECT_TRUE(caps.from_entry);
    // One flag covers both strings: an entry must give keypad_on and keypad_off together or
    // neither.
    EXPECT_EQ(!caps.keypad_on.empty(), c.keypad);
    EXPECT_EQ(!caps.keypad_off.empty(), c.keypad);
    EXPECT_EQ(!caps.alternate_on.empty(), c.alternate);
    EXPECT_EQ(caps.cursor_shapes, c.shapes);
    // Shapes are reported exactly where there is a string to undo them.
    EXPECT_EQ(!caps.cursor_shape_reset.empty(), c.shapes);
    EXPECT_EQ(caps.hide_cursor, c.hide);
    EXPECT_EQ(caps.autowrap_switch, c.autowrap);
    EXPECT_EQ(caps.insert_delete_line, c.insert_delete);
    EXPECT_EQ(caps.scroll_region, c.region);
    EXPECT_EQ(caps.horizontal_address, c.column);
    EXPECT_TRUE(caps.erase_line);
    EXPECT_TRUE(caps.erase_display);
    EXPECT_EQ(caps.linux_console, std::string(c.term) == "linux");
  }
}

TEST(Terminfo, StringsAndKeysOfAnEntry) {
  const TerminalCapabilities xterm = read_capabilities("xterm");
  EXPECT_EQ(xterm.keypad_on, "\x1b[?1h\x1b=");
  EXPECT_EQ(xterm.keypad_off, "\x1b[?1l\x1b>");
  // xterm's reset is a steady block, not the user's own shape: no shapes.
  EXPECT_EQ(xterm.cursor_shape_reset, "");
  EXPECT_FALSE(xterm.cursor_shapes);
  EXPECT_TRUE(has_key(xterm, "\x1b[2~", KeyCode{0, 82}));
  EXPECT_TRUE(has_key(xterm, "\x1bOH", KeyCode{0, 71}));
  EXPECT_TRUE(has_key(xterm, "\x1bOM", KeyCode{13, 0}));
  EXPECT_TRUE(has_key(xterm, "\x1bOP", KeyCode{0, 59}));
  // tmux's own default shape is shape 0; its entry's reset is a block.
  EXPECT_EQ(read_capabilities("tmux-256color").cursor_shape_reset, "\x1b[0 q");
  EXPECT_EQ(read_capabilities("st-256color").cursor_shape_reset, "");
  // An entry whose reset is shape 0, the terminal's default, sets shapes.
  EXPECT_EQ(read_capabilities("alacritty").cursor_shape_reset, "\x1b[0 q");
  const TerminalCapabilities urxvt = read_capabilities("rxvt-unicode-256color");
  // The code {0, 71} that xterm's entry gives for ESC O H comes from ESC [ 7 ~ here, so the
  // sequences have to follow the entry.
  EXPECT_TRUE(has_key(urxvt, "\x1b[7~", KeyCode{0, 71}));
  EXPECT_TRUE(has_key(urxvt, "\x1b[8~", KeyCode{0, 79}));
  // The padding of a real VT100's entry is left out.
  const TerminalCapabilities vt100 = read_capabilities("vt100");
  EXPECT_EQ(vt100.keypad_on, "\x1b[?1h\x1b=");
}

TEST(Terminfo, WithoutAnEntryTheBuiltInSetStands) {
  // The cast gives the list a single element type; a bare nullptr beside string literals would not
  // compile.
  for (const char* term : {"no-such-terminal-here", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(term == nullptr ? "unset" : term);
    const TerminalCapabilities caps = read_capabilities(term);
    EXPECT_FALSE(caps.from_entry);
    EXPECT_TRUE(caps.keypad_on.empty());
    EXPECT_EQ(caps.alternate_on, "\x1b[?1049h");
    EXPECT_EQ(caps.alternate_off, "\x1b[?1049l");
    EXPECT_FALSE(caps.cursor_shapes) << "no shape that could not be handed back";
    EXPECT_TRUE(caps.insert_delete_line);
    EXPECT_FALSE(caps.scroll_region);
    EXPECT_TRUE(caps.hide_cursor);
    EXPECT_TRUE(caps.keys.empty());
  }
}

TEST(Terminfo, PaddingIsLeftOut) {
  EXPECT_EQ(without_padding("\x1b[J$<50>"), "\x1b[J");
  EXPECT_EQ(without_padding("\x1b[m\x0f$<2>"), "\x1b[m\x0f");
  // The mark goes wherever it stands, with its slash. In the next case the first $ has no < after
  // it and the second mark is never closed, so all five characters stay.
  EXPECT_EQ(without_padding("$<5/>\x1b[H"), "\x1b[H");
  EXPECT_EQ(without_padding("a$b$<"), "a$b$<");
}

}  // namespace
}  // namespace talmoren
