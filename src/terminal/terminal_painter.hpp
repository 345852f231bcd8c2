// Builds the bytes that bring a VT/xterm terminal from what it shows to what
// the screen model holds: only the cells that changed, the cursor mark and
// its shape. It keeps its own copy of the terminal's cells, so a typed
// character costs a few bytes, never a redraw of the screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "screen/cell_grid.hpp"
#include "screen/platform.hpp"

namespace talmoren {

class TerminalPainter {
 public:
  // The Linux console sets the cursor shape with its own sequence.
  explicit TerminalPainter(bool linux_console = false) : linux_console_(linux_console) {}

  // The terminal's size in lines and columns. The grid stands at its top
  // left; what lies beyond a smaller terminal is left out. A change of size
  // repaints everything at the next frame.
  void set_size(int lines, int columns);
  int lines() const { return lines_; }
  int columns() const { return columns_; }

  // Forgets what the terminal shows: the next frame clears it and paints
  // every cell (after a resize, or when the terminal was given back and
  // taken again).
  void invalidate() {
    valid_ = false;
    term_line_ = term_column_ = 0;
    term_attribute_ = -1;
    cursor_visible_.reset();
    term_shape_.reset();
  }

  // Appends to `out` what makes the terminal show `model` with the cursor
  // mark at (cursor_line, cursor_column) in the given shape. The mark is
  // hidden while cells are written.
  void frame(const CellGrid& model, int cursor_line, int cursor_column, CursorShape shape,
             std::string& out);

  // Taking the terminal: alternate screen, no autowrap (the last cell of the
  // last line must never scroll), cursor hidden.
  static std::string enter_sequence();
  // Giving it back: colours reset, autowrap on, the normal cursor shape,
  // cursor shown, alternate screen left.
  static std::string leave_sequence(bool linux_console);
  // The display attribute as a select-graphic-rendition sequence (7 is light
  // grey on black).
  static std::string attribute_sequence(std::uint8_t attribute);
  static std::string shape_sequence(CursorShape shape, bool linux_console);

 private:
  void move_to(int line, int column, std::string& out);
  void hide_cursor(std::string& out);

  bool linux_console_;
  int lines_ = screen_lines;
  int columns_ = screen_columns;
  bool valid_ = false;
  CellGrid shown_;
  // Where the terminal's cursor stands; 0 when not known.
  int term_line_ = 0;
  int term_column_ = 0;
  int term_attribute_ = -1;  // -1: not known
  std::optional<bool> cursor_visible_;
  std::optional<CursorShape> term_shape_;
};

}  // namespace talmoren
