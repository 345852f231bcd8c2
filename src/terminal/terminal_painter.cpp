#include "terminal/terminal_painter.hpp"

#include <algorithm>

#include "terminal/cp437.hpp"

namespace talmoren {

namespace {

// The PC's colour numbers (blue 1, green 2, red 4) in ANSI order (red 1,
// green 2, blue 4).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_number(int n, std::string& out) {
  out += std::to_string(n);
}

}  // namespace

void TerminalPainter::set_size(int lines, int columns) {
  if (lines < 1) lines = 1;
  if (columns < 1) columns = 1;
  if (lines != lines_ || columns != columns_) valid_ = false;
  lines_ = lines;
  columns_ = columns;
}

std::string TerminalPainter::enter_sequence() {
  return "\x1b[?1049h\x1b[?7l\x1b[?25l";
}

std::string TerminalPainter::leave_sequence(bool linux_console) {
  return "\x1b[0m\x1b[?7h" + std::string(linux_console ? "\x1b[?0c" : "\x1b[0 q") +
         "\x1b[?25h\x1b[?1049l";
}

std::string TerminalPainter::attribute_sequence(std::uint8_t attribute) {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  std::string s = "\x1b[0;";
  append_number((fg & 8 ? 90 : 30) + ansi_colour[fg & 7], s);
  s += ';';
  append_number(40 + ansi_colour[bg], s);
  if (attribute & 0x80) s += ";5";  // blink
  s += 'm';
  return s;
}

std::string TerminalPainter::shape_sequence(CursorShape shape, bool linux_console) {
  // The lower half block has no DECSCUSR shape; the block stands for it. The
  // Linux console has a true lower half.
  switch (shape) {
    case CursorShape::underline:
      return linux_console ? "\x1b[?2c" : "\x1b[4 q";
    case CursorShape::half_block:
      return linux_console ? "\x1b[?4c" : "\x1b[2 q";
    case CursorShape::hidden:
      break;
  }
  return "";
}

void TerminalPainter::hide_cursor(std::string& out) {
  if (cursor_visible_ != false) {
    out += "\x1b[?25l";
    cursor_visible_ = false;
  }
}

void TerminalPainter::move_to(int line, int column, std::string& out) {
  if (line == term_line_ && column == term_column_) return;
  out += "\x1b[";
  if (line == term_line_ && term_column_ != 0) {
    if (column == term_column_ + 1) {
      out += 'C';
    } else {
      append_number(column, out);
      out += 'G';
    }
  } else if (line == 1 && column == 1) {
    out += 'H';
  } else {
    append_number(line, out);
    out += ';';
    append_number(column, out);
    out += 'H';
  }
  term_line_ = line;
  term_column_ = column;
}

void TerminalPainter::frame(const CellGrid& model, int cursor_line, int cursor_column,
                            CursorShape shape, std::string& out) {
  const int lines = std::min(lines_, screen_lines);
  const int columns = std::min(columns_, screen_columns);
  const bool repaint = !valid_;
  if (repaint) {
    hide_cursor(out);
    // Cleared in light grey on black, so a larger terminal shows black
    // beyond the grid.
    const std::string normal = attribute_sequence(normal_attribute);
    out += normal;
    out += "\x1b[H\x1b[2J";
    term_attribute_ = normal_attribute;
    term_line_ = 1;
    term_column_ = 1;
  }
  for (int l = 1; l <= lines; ++l) {
    for (int c = 1; c <= columns; ++c) {
      const Cell& want = model.at(l, c);
      Cell& have = shown_.at(l, c);
      if (!repaint && want == have) continue;
      hide_cursor(out);
      move_to(l, c, out);
      if (want.attribute != term_attribute_) {
        out += attribute_sequence(want.attribute);
        term_attribute_ = want.attribute;
      }
      out += cp437_glyph_utf8(want.ch);
      have = want;
      // With autowrap off the cursor stays on the last column; terminals
      // differ in how they count it, so it is taken as unknown there.
      term_column_ = c < columns_ ? c + 1 : 0;
      if (term_column_ == 0) term_line_ = 0;
    }
  }
  valid_ = true;

  const bool show = shape != CursorShape::hidden && cursor_line >= 1 && cursor_line <= lines &&
                    cursor_column >= 1 && cursor_column <= columns;
  if (!show) {
    hide_cursor(out);
    return;
  }
  if (term_shape_ != shape) {
    out += shape_sequence(shape, linux_console_);
    term_shape_ = shape;
  }
  move_to(cursor_line, cursor_column, out);
  if (cursor_visible_ != true) {
    out += "\x1b[?25h";
    cursor_visible_ = true;
  }
}

}  // namespace talmoren
