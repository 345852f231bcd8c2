#include "posix/terminal/terminal_painter.hpp"

#include <algorithm>
#include <cstring>

#include "screen/control_bytes.hpp"
#include "screen/cp437.hpp"

namespace talmoren {

namespace {

// The PC's colour numbers (blue 1, green 2, red 4) in ANSI order (red 1,
// green 2, blue 4).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Gaps of unchanged cells up to this long between two changed cells are
// written again (one byte each) rather than stepped over with a sequence.
constexpr int longest_rewritten_gap = 3;
// Erasing to the end of a line pays off from this many cells to blank.
constexpr int fewest_erased_cells = 3;

void append_number(int n, std::string& out) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < 12);
  while (count > 0) out += digits[--count];
}

// CSI, an optional count (left out when it is 1), the final byte.
void append_csi(int count, char final_byte, std::string& out) {
  out += "\x1b[";
  if (count != 1) append_number(count, out);
  out += final_byte;
}

// Absolute position: CSI line;column H, shortened where the defaults allow.
void append_position(int line, int column, std::string& out) {
  // An empty line number before the semicolon is left to no terminal.
  out += "\x1b[";
  if (line != 1 || column != 1) append_number(line, out);
  if (column != 1) {
    out += ';';
    append_number(column, out);
  }
  out += 'H';
}

// Along one line from `from` to `to` (both known): backspaces, CR, a
// relative move or an absolute column (where the terminal has one),
// whichever is shortest.
void append_horizontal(int from, int to, bool column_address, std::string& out) {
  if (to == from) return;
  std::string best;
  if (to < from) {
    const int k = from - to;
    if (to == 1) {
      best = "\r";
    } else if (k <= 3) {
      best.assign(static_cast<std::size_t>(k), '\b');
    } else {
      append_csi(k, 'D', best);
    }
  } else {
    append_csi(to - from, 'C', best);
  }
  std::string absolute;
  if (column_address) append_csi(to, 'G', absolute);
  out += !absolute.empty() && absolute.size() < best.size() ? absolute : best;
}

bool is_blank_from(const CellGrid::Line& line, int first, int last) {
  for (int c = first; c <= last; ++c) {
    if (line[static_cast<std::size_t>(c - 1)] != blank_cell) return false;
  }
  return true;
}

}  // namespace

void TerminalPainter::set_size(int lines, int columns) {
  lines = std::max(lines, 1);
  columns = std::max(columns, 1);
  if (lines != lines_ || columns != columns_) valid_ = false;
  lines_ = lines;
  columns_ = columns;
}

std::string TerminalPainter::enter_sequence(bool alternate_screen) const {
  std::string s = alternate_screen ? caps_.alternate_on : "";
  s += caps_.keypad_on;
  if (caps_.autowrap_switch) s += "\x1b[?7l";
  if (caps_.hide_cursor) s += "\x1b[?25l";
  return s;
}

std::string TerminalPainter::leave_sequence(bool alternate_screen) const {
  std::string s = "\x1b[0m";
  if (caps_.autowrap_switch) s += "\x1b[?7h";
  // The shape the terminal had: the entry's reset where shapes were set
  // by its sequence, the Linux console's default.
  if (caps_.linux_console) {
    s += "\x1b[?0c";
  } else if (caps_.cursor_shapes) {
    s += caps_.cursor_shape_reset;
  }
  if (caps_.hide_cursor) s += "\x1b[?25h";
  s += caps_.keypad_off;
  if (alternate_screen) s += caps_.alternate_off;
  return s;
}

std::string TerminalPainter::attribute_sequence(std::uint8_t attribute) {
  if (attribute == normal_attribute) return "\x1b[0m";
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

std::string TerminalPainter::shape_sequence(CursorShape shape) const {
  // The lower half block has no DECSCUSR shape; the block stands for it. The
  // Linux console has a true lower half. A terminal whose shape cannot be
  // given back keeps its own for both marks.
  const bool linux_console = caps_.linux_console;
  if (!linux_console && !caps_.cursor_shapes) return "";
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
    if (caps_.hide_cursor) out += "\x1b[?25l";
    cursor_visible_ = false;
  }
}

void TerminalPainter::set_attribute(std::uint8_t attribute, std::string& out) {
  if (attribute == term_attribute_) return;
  out += attribute_sequence(attribute);
  term_attribute_ = attribute;
}

void TerminalPainter::move_to(int line, int column, std::string& out) {
  if (line == term_line_ && column == term_column_) return;
  std::string best;
  append_position(line, column, best);
  // A move down stops at the scroll region's last line, and a line feed
  // there scrolls: from within the region to below it only the absolute
  // position goes.
  const bool leaves_region =
      region_bottom_ != 0 && term_line_ <= region_bottom_ && line > region_bottom_;
  if (term_line_ > 0 && term_column_ > 0 && !leaves_region) {
    std::string relative;
    if (line == term_line_ + 1 && term_line_ < lines_) {
      relative = "\n";  // raw output: a line feed keeps the column
    } else if (line > term_line_) {
      append_csi(line - term_line_, 'B', relative);
    } else if (line < term_line_) {
      append_csi(term_line_ - line, 'A', relative);
    }
    append_horizontal(term_column_, column, caps_.horizontal_address, relative);
    if (relative.size() < best.size()) best = relative;
  }
  out += best;
  term_line_ = line;
  term_column_ = column;
}

void TerminalPainter::shown_set(int line, int column, const Cell& cell) {
  const auto l = static_cast<std::size_t>(line - 1);
  shown_[l][static_cast<std::size_t>(column - 1)] = cell;
  int& last = shown_last_[l];
  if (cell != blank_cell) {
    last = std::max(last, column);
  } else if (column == last) {
    while (last > 0 && shown_[l][static_cast<std::size_t>(last - 1)] == blank_cell) --last;
  }
}

void TerminalPainter::shown_blank_from(int line, int column) {
  const auto l = static_cast<std::size_t>(line - 1);
  std::fill(shown_[l].begin() + (column - 1), shown_[l].end(), blank_cell);
  int& last = shown_last_[l];
  last = std::min(last, column - 1);
  while (last > 0 && shown_[l][static_cast<std::size_t>(last - 1)] == blank_cell) --last;
}

void TerminalPainter::put(int line, int column, const Cell& cell, std::string& out) {
  const int term_line = line - top_ + 1;
  const int term_column = column - left_ + 1;
  move_to(term_line, term_column, out);
  set_attribute(cell.attribute, out);
  if (glyphs_ != nullptr) {
    out += (*glyphs_)[cell.ch];
  } else {
    out += cp437_glyph_utf8(cell.ch);
  }
  shown_set(line, column, cell);
  // With autowrap off the cursor stays on the last column; terminals
  // differ in how they count it, so it is taken as unknown there.
  if (term_column < columns_) {
    term_column_ = term_column + 1;
  } else {
    term_line_ = term_column_ = 0;
  }
}

void TerminalPainter::follow(const CellGrid& model, int cursor_line, int cursor_column) {
  cursor_line = std::clamp(cursor_line, 1, screen_lines);
  cursor_column = std::clamp(cursor_column, 1, screen_columns);
  const int lines = view_lines();
  const int columns = view_columns();
  // Lines one at a time, as a terminal scrolls; columns by half the width,
  // so that typing along a line moves the view seldom. A terminal too short
  // for the grid shows its last line when that holds something (the key
  // line), as far as the cursor stays in view.
  if (lines < screen_lines && !is_blank_from(model.line(screen_lines), 1, screen_columns)) {
    top_ = std::min(screen_lines - lines + 1, cursor_line);
  }
  if (cursor_line < top_) top_ = cursor_line;
  if (cursor_line > top_ + lines - 1) top_ = cursor_line - lines + 1;
  if (cursor_column < left_ || cursor_column > left_ + columns - 1) {
    left_ = cursor_column - columns / 2;
  }
  top_ = std::clamp(top_, 1, screen_lines - lines + 1);
  left_ = std::clamp(left_, 1, screen_columns - columns + 1);
}

// The view moved by `lines` lines (down when positive, fewer than it
// shows): what stays in view moves with a delete or an insert of lines at
// the top; the lines that come into view are blank on the terminal.
void TerminalPainter::shift_view(int lines, std::array<int, screen_lines>& first,
                                 std::array<int, screen_lines>& last, std::string& out) {
  set_attribute(normal_attribute, out);
  move_to(1, 1, out);
  append_csi(lines > 0 ? lines : -lines, lines > 0 ? 'M' : 'L', out);
  term_line_ = term_column_ = 0;
  const int bottom = top_ + view_lines() - 1;
  const int from = lines > 0 ? bottom - lines + 1 : top_;
  const int to = lines > 0 ? bottom : top_ - lines - 1;
  for (int l = from; l <= to; ++l) {
    const auto i = static_cast<std::size_t>(l - 1);
    shown_[i].fill(blank_cell);
    shown_last_[i] = 0;
    first[i] = left_;
    last[i] = left_ + view_columns() - 1;
  }
}

// Lines 1 to 24 as the scroll region of a terminal that shows them all
// (and line 25 below them), so that a scroll of the area is a line feed on
// line 24. Setting it puts the cursor at the top left.
void TerminalPainter::set_region(std::string& out) {
  region_bottom_ = 0;
  if (!caps_.scroll_region || lines_ < screen_lines) return;
  out += "\x1b[1;";
  append_number(scroll_last_line, out);
  out += 'r';
  region_bottom_ = scroll_last_line;
}

void TerminalPainter::repaint_start(std::string& out) {
  // Cleared in the normal attribute, the terminal's own colours, also
  // beyond the grid on a larger terminal. Sent in any case: the colours in
  // force are not known for sure after the terminal changed.
  term_attribute_ = -1;
  set_attribute(normal_attribute, out);
  set_region(out);
  out += "\x1b[H\x1b[2J";
  term_line_ = 1;
  term_column_ = 1;
  shown_ = blank_lines;
  shown_last_.fill(0);
  valid_ = true;
}

void TerminalPainter::scroll_lines(int count, std::string& out) {
  // The new lines take the background in force, so it is the normal one.
  set_attribute(normal_attribute, out);
  if (region_bottom_ != 0) {
    // A line feed on the region's last line scrolls lines 1..24 only; the
    // cursor keeps its column.
    move_to(region_bottom_, term_line_ > 0 && term_column_ > 0 ? term_column_ : 1, out);
    out.append(static_cast<std::size_t>(count), '\n');
  } else {
    // Deleting the top line moves everything below up, line 25 included;
    // inserting a line at 24 moves line 25 back down.
    move_to(1, 1, out);
    append_csi(count, 'M', out);
    out += "\x1b[";
    append_number(scroll_last_line - count + 1, out);
    out += 'H';
    append_csi(count, 'L', out);
    // Where the cursor ends after these differs between terminals.
    term_line_ = term_column_ = 0;
  }
  for (int l = 1; l <= scroll_last_line; ++l) {
    const auto i = static_cast<std::size_t>(l - 1);
    if (l + count <= scroll_last_line) {
      shown_[i] = shown_[i + static_cast<std::size_t>(count)];
      shown_last_[i] = shown_last_[i + static_cast<std::size_t>(count)];
    } else {
      shown_[i].fill(blank_cell);
      shown_last_[i] = 0;
    }
  }
}

// Blocks of lines that become blank at the top or the bottom of the view,
// each erased with one sequence instead of line by line.
void TerminalPainter::erase_blocks(const CellGrid& model, std::array<int, screen_lines>& first,
                                   std::array<int, screen_lines>& last, std::string& out) {
  const int bottom = top_ + view_lines() - 1;
  const int right = left_ + view_columns() - 1;
  auto becomes_blank = [&](int l) {
    const auto i = static_cast<std::size_t>(l - 1);
    if (first[i] == 0) return shown_blank(l);
    return is_blank_from(model.line(l), left_, right);
  };
  // From the bottom up: erase from the first blank line to the end.
  int from = bottom + 1;
  int to_erase = 0;
  for (int l = bottom; l >= top_ && becomes_blank(l); --l) {
    from = l;
    if (!shown_blank(l)) ++to_erase;
  }
  if (to_erase >= 2) {
    set_attribute(normal_attribute, out);
    move_to(from - top_ + 1, 1, out);
    out += "\x1b[J";
    for (int l = from; l <= bottom; ++l) {
      shown_blank_from(l, 1);
      first[static_cast<std::size_t>(l - 1)] = last[static_cast<std::size_t>(l - 1)] = 0;
    }
  }
  // From the top down: erase from the start to the end of the last blank line.
  int to = top_ - 1;
  to_erase = 0;
  for (int l = top_; l < from && becomes_blank(l); ++l) {
    to = l;
    if (!shown_blank(l)) ++to_erase;
  }
  if (to_erase >= 2) {
    set_attribute(normal_attribute, out);
    move_to(to - top_ + 1, columns_, out);
    out += "\x1b[1J";
    for (int l = top_; l <= to; ++l) {
      shown_blank_from(l, 1);
      first[static_cast<std::size_t>(l - 1)] = last[static_cast<std::size_t>(l - 1)] = 0;
    }
  }
}

namespace {

const Cell& cell_of(const CellGrid::Line& l, int c) {
  return l[static_cast<std::size_t>(c - 1)];
}

// Whether columns first..last hold the same cells in both lines: a range
// with no difference at all (most lines of a repaint are blank on both
// sides) costs one comparison of memory.
bool same_cells(const CellGrid::Line& a, const CellGrid::Line& b, int first, int last) {
  static_assert(sizeof(Cell) == 2, "cells compare as plain bytes");
  return std::memcmp(&cell_of(a, first), &cell_of(b, first),
                     static_cast<std::size_t>(last - first + 1) * sizeof(Cell)) == 0;
}

}  // namespace

// Of columns first..last of a line: the last one to paint, and where an
// erase to the end of the line starts (0 when none pays off).
TerminalPainter::LineEnd TerminalPainter::line_end(const CellGrid::Line& want,
                                                   const CellGrid::Line& have, int line, int first,
                                                   int last) const {
  // The model is blank from column `blank_from` to the end of the view
  // (cells after `last` are unchanged, so they are blank when the shown
  // line has nothing after `last`). Nothing to erase when the shown line is
  // blank up to `last`.
  const int shown_last = shown_last_[static_cast<std::size_t>(line - 1)];
  int blank_from = last + 1;
  if (shown_last >= first && shown_last <= last) {
    while (blank_from > first && cell_of(want, blank_from - 1) == blank_cell) --blank_from;
  }
  int erase_at = 0;
  int erased = 0;
  for (int c = blank_from; c <= last; ++c) {
    if (cell_of(have, c) == blank_cell) continue;
    if (erase_at == 0) erase_at = c;
    ++erased;
  }
  if (erased < fewest_erased_cells || !caps_.erase_line) return LineEnd{last, 0};
  return LineEnd{blank_from - 1, erase_at};
}

// A short gap of plain shown cells behind the terminal's cursor, before
// column c, is written again as it stands instead of stepped over.
void TerminalPainter::rewrite_short_gap(const CellGrid::Line& have, int line, int c,
                                        std::string& out) {
  const int term_line = line - top_ + 1;
  const int term_column = c - left_ + 1;
  const int gap = term_column - term_column_;
  if (term_line_ != term_line || term_column_ <= 0 || gap <= 0 || gap > longest_rewritten_gap) {
    return;
  }
  for (int g = c - gap; g < c; ++g) {
    const Cell& h = cell_of(have, g);
    if (h.ch < ctl::first_printable || h.ch >= ctl::del || h.attribute != term_attribute_) return;
  }
  for (int g = c - gap; g < c; ++g) out += static_cast<char>(cell_of(have, g).ch);
  term_column_ = term_column;
}

// The changed cells right after column c up to `last` that put() would
// write with no move and no attribute of their own, each a printable ASCII
// byte that is its own glyph (never on the view's last column, where the
// cursor's rule differs): appended as put() appends each. Returns the last
// column written.
int TerminalPainter::put_following(const CellGrid::Line& want, const CellGrid::Line& have, int line,
                                   int c, int last, std::string& out) {
  const int shift = left_ - 1;  // a column's terminal column is column - shift
  if (glyphs_ != nullptr || term_line_ != line - top_ + 1 || term_column_ != c + 1 - shift) {
    return c;
  }
  int n = c + 1;
  for (; n <= last && n - shift < columns_; ++n) {
    const Cell& w = cell_of(want, n);
    if (w == cell_of(have, n) || w.attribute != term_attribute_ || w.ch < ctl::first_printable ||
        w.ch >= ctl::del) {
      break;
    }
  }
  std::array<char, screen_columns> bytes;
  std::size_t count = 0;
  for (int k = c + 1; k < n; ++k) {
    const Cell& w = cell_of(want, k);
    bytes[count++] = static_cast<char>(w.ch);
    shown_set(line, k, w);
  }
  out.append(bytes.data(), count);
  term_column_ = n - shift;
  return n - 1;
}

void TerminalPainter::paint_line(const CellGrid& model, int line, int first, int last,
                                 std::string& out) {
  const CellGrid::Line& want = model.line(line);
  const CellGrid::Line& have = shown_[static_cast<std::size_t>(line - 1)];
  if (same_cells(want, have, first, last)) return;
  const LineEnd end = line_end(want, have, line, first, last);
  for (int c = first; c <= end.paint_last; ++c) {
    const Cell& w = cell_of(want, c);
    if (w == cell_of(have, c)) continue;
    rewrite_short_gap(have, line, c, out);
    put(line, c, w, out);
    c = put_following(want, have, line, c, end.paint_last, out);
  }
  if (end.erase_at != 0) {
    set_attribute(normal_attribute, out);
    move_to(line - top_ + 1, end.erase_at - left_ + 1, out);
    out += "\x1b[K";
    shown_blank_from(line, end.erase_at);
  }
}

// The columns of each line in view that the model changed (or all of them
// where the terminal's copy cannot be trusted), after a scroll of the
// terminal when that is cheaper.
void TerminalPainter::mark_changes(CellGrid& model, std::array<int, screen_lines>& first,
                                   std::array<int, screen_lines>& last, std::string& out) {
  const int bottom = top_ + view_lines() - 1;
  const int right = left_ + view_columns() - 1;
  if (!valid_) {
    repaint_start(out);
    for (int l = top_; l <= bottom; ++l) {
      first[static_cast<std::size_t>(l - 1)] = left_;
      last[static_cast<std::size_t>(l - 1)] = right;
    }
    return;
  }
  if (!model.changed()) return;
  const int scrolls = model.scrolls();
  // Lines 1..24 scroll on the terminal too while it shows all of them;
  // otherwise every line of the area is compared.
  const bool can_scroll = region_bottom_ != 0 || caps_.insert_delete_line;
  const bool compare_area =
      scrolls > 0 && (!can_scroll || lines_ < screen_lines || scrolls >= scroll_last_line);
  if (scrolls > 0 && !compare_area) scroll_lines(scrolls, out);
  int changed_lines = 0;
  for (int l = top_; l <= bottom; ++l) {
    const auto i = static_cast<std::size_t>(l - 1);
    if (compare_area && l <= scroll_last_line) {
      first[i] = left_;
      last[i] = right;
    } else if (first[i] != 0) {
      // Came into view: compared whole.
    } else if (model.changed_first(l) != 0) {
      first[i] = std::max(model.changed_first(l), left_);
      last[i] = std::min(model.changed_last(l), right);
      if (first[i] > last[i]) first[i] = last[i] = 0;
    }
    changed_lines += first[i] != 0;
  }
  if (changed_lines >= 2 && caps_.erase_display) erase_blocks(model, first, last, out);
}

// The cursor mark in its shape where the model's cursor stands, or hidden
// when it is hidden or out of view.
void TerminalPainter::show_cursor(int cursor_line, int cursor_column, CursorShape shape,
                                  std::string& out) {
  const int bottom = top_ + view_lines() - 1;
  const int right = left_ + view_columns() - 1;
  const bool show = shape != CursorShape::hidden && cursor_line >= top_ && cursor_line <= bottom &&
                    cursor_column >= left_ && cursor_column <= right;
  if (!show) {
    hide_cursor(out);
    return;
  }
  if (term_shape_ != shape) {
    out += shape_sequence(shape);
    term_shape_ = shape;
  }
  // A mark a few plain cells on (the blank after a prompt) is reached by
  // writing those cells again: one byte each, where a move takes three.
  if (valid_) {
    rewrite_short_gap(shown_[static_cast<std::size_t>(cursor_line - 1)], cursor_line, cursor_column,
                      out);
  }
  move_to(cursor_line - top_ + 1, cursor_column - left_ + 1, out);
  if (cursor_visible_ != true) {
    if (caps_.hide_cursor) out += "\x1b[?25h";
    cursor_visible_ = true;
  }
}

void TerminalPainter::frame(CellGrid& model, int cursor_line, int cursor_column, CursorShape shape,
                            std::string& out) {
  const int old_top = top_;
  const int old_left = left_;
  follow(model, cursor_line, cursor_column);
  std::array<int, screen_lines> first{};
  std::array<int, screen_lines> last{};
  const int moved = top_ - old_top;
  if (left_ != old_left || moved >= view_lines() || -moved >= view_lines()) valid_ = false;
  if (!caps_.insert_delete_line && moved != 0) valid_ = false;
  if (valid_ && moved != 0) shift_view(moved, first, last, out);
  mark_changes(model, first, last, out);
  const int bottom = top_ + view_lines() - 1;
  for (int l = top_; l <= bottom; ++l) {
    const auto i = static_cast<std::size_t>(l - 1);
    if (first[i] != 0) paint_line(model, l, first[i], last[i], out);
  }
  model.clear_changes();
  show_cursor(cursor_line, cursor_column, shape, out);
}

}  // namespace talmoren
