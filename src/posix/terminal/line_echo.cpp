#include "posix/terminal/line_echo.hpp"

#include <algorithm>

#include "screen/cp437.hpp"

namespace talmoren {

namespace {

void append_count(int count, char final_byte, std::string& out) {
  out += "\x1b[";
  if (count != 1) out += std::to_string(count);
  out += final_byte;
}

}  // namespace

void LineEcho::move_to(int line, int column, std::string& out) {
  if (line > term_line_) {
    // Line feeds: they scroll the terminal at its bottom, as the echo
    // needs there. Raw output: a line feed keeps the column.
    out.append(static_cast<std::size_t>(line - term_line_), '\n');
  } else if (line < term_line_) {
    append_count(term_line_ - line, 'A', out);
  }
  term_line_ = line;
  if (term_column_ == 0) {
    out += '\r';
    term_column_ = 1;
  }
  if (column < term_column_) {
    const int k = term_column_ - column;
    if (column == 1) {
      out += '\r';
    } else if (k <= 3) {
      out.append(static_cast<std::size_t>(k), '\b');
    } else {
      append_count(k, 'D', out);
    }
  } else if (column > term_column_) {
    append_count(column - term_column_, 'C', out);
  }
  term_column_ = column;
}

void LineEcho::put(int line, int column, const Cell& cell, std::string& out) {
  move_to(line, column, out);
  out += glyphs_ != nullptr ? (*glyphs_)[cell.ch] : cp437_glyph_utf8(cell.ch);
  shown_->set(line, column, cell);
  term_column_ = column < screen_columns ? column + 1 : 0;
  lowest_line_ = std::max(lowest_line_, line);
}

void LineEcho::frame(CellGrid& model, int cursor_line, int cursor_column, CursorShape shape,
                     std::string& out) {
  if (!anchored_) {
    if (shape != CursorShape::hidden) {
      anchored_ = true;
      anchor_line_ = term_line_ = lowest_line_ = cursor_line;
      anchor_column_ = term_column_ = cursor_column;
      shown_.emplace(model);
    }
    model.clear_changes();
    return;
  }
  // A scroll of the grid moves the anchor and what was shown up with it;
  // on the terminal the line feeds below scroll it at its bottom.
  for (int s = 0; s < model.scrolls(); ++s) {
    shown_->scroll_up(1, scroll_last_line, normal_attribute);
    --anchor_line_;
    --term_line_;
    --lowest_line_;
  }
  for (int l = std::max(anchor_line_, 1); l <= scroll_last_line; ++l) {
    const int first = l == anchor_line_ ? anchor_column_ : 1;
    const CellGrid::Line& want = model.line(l);
    for (int c = first; c <= screen_columns; ++c) {
      const Cell& cell = want[static_cast<std::size_t>(c - 1)];
      if (cell != shown_->line(l)[static_cast<std::size_t>(c - 1)]) put(l, c, cell, out);
    }
  }
  model.clear_changes();
  if (shape != CursorShape::hidden) move_to(cursor_line, cursor_column, out);
}

void LineEcho::release(std::string& out) {
  if (!anchored_) return;
  anchored_ = false;
  if (anchor_line_ < 1) {
    // The anchor scrolled away with a long answer: the echo's first line
    // on the terminal is as high as the cursor can go.
    move_to(1, 1, out);
  } else {
    move_to(anchor_line_, anchor_column_, out);
  }
  out += "\x1b[J";
}

}  // namespace talmoren
