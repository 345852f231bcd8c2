// The in-memory console with a screen, a keyboard and a recording set of
// program ends, for the tests of the screen, the line editor and the key
// poll. Keys are fed in steps: each step is pushed when the editor waits
// with no key left, so the keys of one step arrive as one burst.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "input/keyboard.hpp"
#include "input/line_editor.hpp"
#include "screen/control_bytes.hpp"
#include "screen/key_codes.hpp"
#include "screen/screen.hpp"
#include "support/memory_console.hpp"

namespace talmoren::testing {

// Which end of the program was called; thrown by the fake ends.
struct EndCalled {
  enum Kind { end, fatal, brk } kind;
  std::uint16_t number = 0;
};

class FakeEnds final : public ProgramEnds {
 public:
  [[noreturn]] void end_program() override { throw EndCalled{EndCalled::end}; }
  [[noreturn]] void fatal_error(std::uint16_t number_or_code) override {
    throw EndCalled{EndCalled::fatal, number_or_code};
  }
  [[noreturn]] void break_program() override { throw EndCalled{EndCalled::brk}; }
};

namespace key {
inline constexpr KeyCode enter{ctl::cr, 0};
inline constexpr KeyCode backspace{ctl::bs, 0};
inline constexpr KeyCode tab{ctl::tab, 0};
inline constexpr KeyCode esc{ctl::esc, 0};
inline constexpr KeyCode ctrl_c{ctl::ctrl('C'), 0};
inline constexpr KeyCode ctrl_t{ctl::ctrl('T'), 0};
inline constexpr KeyCode ctrl_break{0, keys::scan::ctrl_break};
inline constexpr KeyCode home{0, keys::scan::home};
inline constexpr KeyCode up{0, keys::scan::up};
inline constexpr KeyCode pg_up{0, keys::scan::page_up};
inline constexpr KeyCode left{0, keys::scan::left};
inline constexpr KeyCode right{0, keys::scan::right};
inline constexpr KeyCode end{0, keys::scan::end};
inline constexpr KeyCode ins{0, keys::scan::insert};
inline constexpr KeyCode del{0, keys::scan::del};
inline constexpr KeyCode ctrl_left{0, keys::scan::ctrl_left};
inline constexpr KeyCode ctrl_right{0, keys::scan::ctrl_right};
inline constexpr KeyCode ctrl_end{0, keys::scan::ctrl_end};
inline constexpr KeyCode f1{0, keys::scan::f1};
inline constexpr KeyCode ctrl(char c) {
  return KeyCode{ctl::ctrl(c), 0};
}
// A character that arrived as text (a typed glyph) with this code.
inline constexpr KeyCode glyph(std::uint8_t code) {
  return KeyCode{code, 0, true};
}
}  // namespace key

// A run of keys written as text (each byte a character key) or one key.
struct Keys {
  std::vector<KeyCode> codes;
  Keys(const char* text) {  // NOLINT: implicit on purpose, for tables
    for (const char* p = text; *p != 0; ++p) codes.push_back({static_cast<std::uint8_t>(*p), 0});
  }
  Keys(const std::string& text) {  // NOLINT
    for (char c : text) codes.push_back({static_cast<std::uint8_t>(c), 0});
  }
  Keys(KeyCode k) : codes{k} {}  // NOLINT
};

inline std::vector<KeyCode> flatten(const std::vector<Keys>& keys) {
  std::vector<KeyCode> all;
  for (const Keys& k : keys) all.insert(all.end(), k.codes.begin(), k.codes.end());
  return all;
}

// What the console showed while the editor waited for a key.
struct WaitView {
  int line;
  int column;
  CursorShape shape;
  int cells_written;  // put_cell calls so far
};

class ConsoleTest : public ::testing::Test {
 protected:
  // Creates the screen and keyboard; console settings (stream redirection,
  // start cursor) must be made before.
  void start() {
    screen.emplace(console);
    keyboard.emplace(console, *screen, ends);
    console.on_idle(&ConsoleTest::idle, this);
  }

  // Each key is its own step: typed one at a time, the editor waiting
  // between them.
  void type_slowly(const std::vector<Keys>& keys) {
    for (const KeyCode& k : flatten(keys)) steps.push_back({k});
  }
  // All keys as one step: they are waiting together.
  void burst(const std::vector<Keys>& keys) { steps.push_back(flatten(keys)); }

  // Runs the line editor on the fed keys; the caller adds the Enter.
  Text edit() {
    LineEditor editor(console, *screen, ends, input);
    editor_text = editor.read();
    editor_cursor = editor.cursor();
    editor_insert = editor.insert_mode();
    return editor_text;
  }

  // Which end was called, running `f`; nothing when it returned.
  template <typename F>
  std::optional<EndCalled> ending(F f) {
    try {
      f();
    } catch (const EndCalled& e) {
      return e;
    }
    return std::nullopt;
  }

  int bells() const {
    const std::string& out = console.output_bytes();
    return static_cast<int>(std::count(out.begin(), out.end(), '\a'));
  }
  std::string line(int l) const { return console.trimmed_line(l); }
  std::uint8_t cell(int l, int c) const { return console.grid().at(l, c).ch; }

  static void idle(MemoryConsole& c, void* self) {
    auto* t = static_cast<ConsoleTest*>(self);
    t->waits.push_back({c.cursor_line(), c.cursor_column(), c.shape(), c.put_cells()});
    if (t->steps.empty()) return;
    for (const KeyCode& k : t->steps.front()) c.push_key(k);
    t->steps.pop_front();
  }

  MemoryConsole console;
  FakeEnds ends;
  ByteInput input{console};
  std::optional<Screen> screen;
  std::optional<Keyboard> keyboard;
  std::deque<std::vector<KeyCode>> steps;
  std::vector<WaitView> waits;
  Text editor_text;
  std::size_t editor_cursor = 0;
  bool editor_insert = false;
};

}  // namespace talmoren::testing
