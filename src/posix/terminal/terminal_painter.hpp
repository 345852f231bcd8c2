// Builds the bytes that bring a VT/xterm terminal from what it shows to what
// the screen model holds. It keeps its own copy of the terminal's cells and
// looks only at the cells the model's change record names, so a frame costs
// in proportion to what changed: a typed character is its glyph, a Backspace
// a few bytes, a cleared screen an erase sequence, a scroll of lines 1..24 a
// delete and an insert of one line.
//
// A terminal smaller than the grid shows the part of it around the cursor:
// the view follows the cursor's line and column, so the line being typed is
// always in sight.
//
// Glyphs go out in UTF-8, or as the bytes of a table of the terminal's 8-bit
// character set when it is given one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "posix/terminal/charset.hpp"
#include "posix/terminal/terminfo.hpp"
#include "screen/cell_grid.hpp"
#include "screen/platform.hpp"

namespace talmoren {

class TerminalPainter {
 public:
  // The terminal's capabilities decide which of the painter's sequences it
  // gets: the cursor hidden and shaped only where it can be shown and given
  // back again, a column address only where there is one, a scroll by the
  // scroll region, by deleting and inserting a line, or by painting the
  // lines again. The built-in set without an entry; the Linux console sets
  // the cursor shape with its own sequence.
  explicit TerminalPainter(bool linux_console = false)
      : TerminalPainter(built_in_capabilities(linux_console)) {}
  explicit TerminalPainter(const TerminalCapabilities& caps) : caps_(caps) {}
  // Another terminal's capabilities; what it shows is then not known.
  void set_capabilities(const TerminalCapabilities& caps) {
    caps_ = caps;
    invalidate();
  }

  // Each glyph as its bytes in `glyphs` (which must outlive the painter's
  // use of it) instead of UTF-8; nullptr goes back to UTF-8.
  void set_glyphs(const GlyphBytes* glyphs) { glyphs_ = glyphs; }

  // The terminal's size in lines and columns. A change of size repaints
  // everything at the next frame.
  void set_size(int lines, int columns);
  int lines() const { return lines_; }
  int columns() const { return columns_; }
  // The grid's line and column at the terminal's top left: 1,1 unless the
  // terminal is smaller than the grid and the cursor lies beyond its size.
  int top() const { return top_; }
  int left() const { return left_; }

  // Forgets what the terminal shows: the next frame clears it and paints
  // every cell that is not blank (after a resize, or when the terminal was
  // given back and taken again).
  void invalidate() {
    valid_ = false;
    region_bottom_ = 0;
    term_line_ = term_column_ = 0;
    term_attribute_ = -1;
    cursor_visible_.reset();
    term_shape_.reset();
  }

  // Appends to `out` what makes the terminal show `model` with the cursor
  // mark at (cursor_line, cursor_column) in the given shape, and clears the
  // model's change record.
  void frame(CellGrid& model, int cursor_line, int cursor_column, CursorShape shape,
             std::string& out);

  // Taking the terminal: alternate screen (when asked for and the terminal
  // has one), keypad transmit, no autowrap (the last cell of the last line
  // must never scroll), cursor hidden.
  std::string enter_sequence(bool alternate_screen = true) const;
  // Giving it back: colours reset, autowrap on, the terminal's own cursor
  // shape, cursor shown, keypad transmit off, alternate screen left (when it
  // was entered).
  std::string leave_sequence(bool alternate_screen = true) const;
  // What must come before the cursor is put where the hand-back leaves it:
  // the scroll region reset (which moves the cursor), when one is set.
  std::string hand_back_prefix() const { return region_bottom_ != 0 ? "\x1b[r" : ""; }
  // The display attribute as a select-graphic-rendition sequence. The
  // normal attribute (7, light grey on black) is the terminal's own default
  // colours, so the screen, its erased cells and the cursor follow the
  // terminal's theme; others are explicit colours.
  static std::string attribute_sequence(std::uint8_t attribute);
  std::string shape_sequence(CursorShape shape) const;
  const TerminalCapabilities& capabilities() const { return caps_; }

 private:
  // Grid positions to terminal positions and back.
  int view_lines() const { return lines_ < screen_lines ? lines_ : screen_lines; }
  int view_columns() const { return columns_ < screen_columns ? columns_ : screen_columns; }
  void follow(const CellGrid& model, int cursor_line, int cursor_column);
  void set_region(std::string& out);
  void shift_view(int lines, std::array<int, screen_lines>& first,
                  std::array<int, screen_lines>& last, std::string& out);
  void repaint_start(std::string& out);
  void scroll_lines(int count, std::string& out);
  void erase_blocks(const CellGrid& model, std::array<int, screen_lines>& first,
                    std::array<int, screen_lines>& last, std::string& out);
  void mark_changes(CellGrid& model, std::array<int, screen_lines>& first,
                    std::array<int, screen_lines>& last, std::string& out);
  struct LineEnd {
    int paint_last;  // the last column painted cell by cell
    int erase_at;    // where the erase to the end of the line starts; 0: none
  };
  LineEnd line_end(const CellGrid::Line& want, const CellGrid::Line& have, int line, int first,
                   int last) const;
  void rewrite_short_gap(const CellGrid::Line& have, int line, int c, std::string& out);
  void paint_line(const CellGrid& model, int line, int first, int last, std::string& out);
  void show_cursor(int cursor_line, int cursor_column, CursorShape shape, std::string& out);
  void put(int line, int column, const Cell& cell, std::string& out);
  int put_following(const CellGrid::Line& want, const CellGrid::Line& have, int line, int c,
                    int last, std::string& out);
  void set_attribute(std::uint8_t attribute, std::string& out);
  // Cursor to a terminal position (1-based) by the shortest sequence.
  void move_to(int line, int column, std::string& out);
  void hide_cursor(std::string& out);
  bool shown_blank(int line) const { return shown_last_[static_cast<std::size_t>(line - 1)] == 0; }
  void shown_set(int line, int column, const Cell& cell);
  void shown_blank_from(int line, int column);

  TerminalCapabilities caps_;
  const GlyphBytes* glyphs_ = nullptr;
  int lines_ = screen_lines;
  int columns_ = screen_columns;
  int top_ = 1;
  int left_ = 1;
  bool valid_ = false;
  // What the terminal shows, in grid positions; only the cells in view are
  // ever written, the others stay blank.
  CellLines shown_ = blank_lines;
  // Per line: the last column of shown_ that is not a blank, 0 when none.
  std::array<int, screen_lines> shown_last_{};
  // Where the terminal's cursor stands; 0 when not known.
  int term_line_ = 0;
  int term_column_ = 0;
  int term_attribute_ = -1;  // -1: not known
  std::optional<bool> cursor_visible_;
  std::optional<CursorShape> term_shape_;
  // The last line of the scroll region in force (lines 1 to it), 0 when
  // none is set.
  int region_bottom_ = 0;
};

}  // namespace talmoren
