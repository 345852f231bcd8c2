/*
 * Keeps the screen as a cell grid plus a cursor and hands changes to the page's script only when
 * paint() runs. Drawing calls just alter the grid or set cursor_changed_. Waits and pauses paint
 * first, so what was written is visible before the browser gets control. Keys stay queued on the
 * script's side until take_key() fetches them.
 */
#include "browser/page/page_console.hpp"

#include <emscripten.h>

#include <algorithm>

#include "screen/control_bytes.hpp"

// The page's side (site/page.js), reached through the module object.
// clang-format off
EM_JS(void, page_show_line, (int line, const std::uint8_t* cells), {
  Module.page.showLine(line, HEAPU8.subarray(cells, cells + 160));
});
EM_JS(void, page_show_cursor, (int line, int column, int shape), {
  Module.page.showCursor(line, column, shape);
});
EM_JS(void, page_bell, (), { Module.page.bell(); });
EM_JS(int, page_keys_waiting, (), { return Module.page.keysWaiting(); });
EM_JS(int, page_take_key, (), { return Module.page.takeKey(); });
EM_JS(void, page_flush_keys, (), { Module.page.flushKeys(); });
// Resolves when a key comes, or after `milliseconds` when that is 0 or more.
EM_ASYNC_JS(void, page_wait, (int milliseconds), {
  await Module.page.wait(milliseconds);
});
// clang-format on

namespace talmoren {

namespace {

// These numbers are an agreement with the page's script, so both sides must change together.
int shape_code(CursorShape shape) {
  switch (shape) {
    case CursorShape::hidden:
      return 0;
    case CursorShape::underline:
      return 1;
    case CursorShape::half_block:
      return 2;
  }
  return 0;
}

}  // namespace

PageConsole::PageConsole() {
  // Marks even untouched lines, so the first paint sends the whole screen and not just what was
  // written.
  model_.mark_all_changed();
}

void PageConsole::paint() {
  if (model_.changed()) {
    for (int line = 1; line <= screen_lines; ++line) {
      // A scroll moves every line of the scroll area, so all of them are sent even where no cell
      // was set; a line below that area is sent only for its own changes.
      const bool moved = model_.scrolls() > 0 && line <= scroll_last_line;
      if (!moved && model_.changed_first(line) == 0) continue;
      // A cell is two bytes, character and attribute, line after line.
      page_show_line(line, reinterpret_cast<const std::uint8_t*>(model_.line(line).data()));
    }
    model_.clear_changes();
  }
  if (cursor_changed_) {
    page_show_cursor(cursor_line_, cursor_column_, shape_code(shape_));
    cursor_changed_ = false;
  }
}

ScreenInfo PageConsole::screen_info() {
  return ScreenInfo{screen_columns, screen_lines, cursor_line_, cursor_column_};
}

void PageConsole::put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) {
  if (line < 1 || line > screen_lines || column < 1 || column > screen_columns) return;
  model_.set(line, column, Cell{ch, attribute});
}

void PageConsole::set_cursor(int line, int column) {
  line = std::clamp(line, 1, screen_lines);
  column = std::clamp(column, 1, screen_columns);
  if (line == cursor_line_ && column == cursor_column_) return;
  cursor_line_ = line;
  cursor_column_ = column;
  cursor_changed_ = true;
}

void PageConsole::cursor_shape(CursorShape shape) {
  if (shape == shape_) return;
  shape_ = shape;
  cursor_changed_ = true;
}

void PageConsole::scroll_window(std::uint8_t attribute) {
  model_.scroll_up(1, scroll_last_line, attribute);
}

void PageConsole::blank_window(int first_line, int last_line, std::uint8_t attribute) {
  first_line = std::max(first_line, 1);
  last_line = std::min(last_line, screen_lines);
  if (first_line <= last_line) model_.blank(first_line, last_line, attribute);
}

bool PageConsole::key_waiting() {
  return page_keys_waiting() != 0;
}

// The page's key: character code, scan code, and whether it came as text.
KeyCode PageConsole::take_key() {
  if (page_keys_waiting() == 0) return KeyCode{0, 255};  // an extended key no caller acts on
  // Bits 0 to 7 hold the character, bits 8 to 15 the scan code and bit 16 the text flag: 0x10041
  // gives character 0x41, scan code 0 and true.
  const auto packed = static_cast<unsigned>(page_take_key());
  return KeyCode{static_cast<std::uint8_t>(packed & 0xFFU),
                 static_cast<std::uint8_t>((packed >> 8U) & 0xFFU), (packed & 0x10000U) != 0};
}

void PageConsole::flush_keys() {
  page_flush_keys();
}

KeyCode PageConsole::wait_key() {
  while (!key_waiting()) wait_for_input();
  return take_key();
}

void PageConsole::wait_for_input() {
  paint();
  // A key that is already queued returns at once; -1 waits with no time limit.
  if (!key_waiting()) page_wait(-1);
}

void PageConsole::pause_ms(int milliseconds) {
  paint();
  // A negative time becomes 0, because page_wait would take it as a wait without limit.
  page_wait(std::max(milliseconds, 0));
}

void PageConsole::console_char(std::uint8_t byte) {
  if (byte == ctl::bel) {
    paint();  // what comes before the bell is shown before it sounds
    page_bell();
    return;
  }
  // teletype() moves the cursor through its reference arguments, so the old position is kept to
  // tell whether the mark must be shown again.
  const int line = cursor_line_;
  const int column = cursor_column_;
  model_.teletype(byte, cursor_line_, cursor_column_);
  if (line != cursor_line_ || column != cursor_column_) cursor_changed_ = true;
}

void PageConsole::write_output_byte(std::uint8_t byte) {
  if (byte == ctl::bel) page_bell();
}

}  // namespace talmoren
