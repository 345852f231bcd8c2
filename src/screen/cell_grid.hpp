// A 25x80 grid of character cells, shared by both sides of the console
// platform for their copy of what the screen shows. It keeps a record of
// what changed since the record was last cleared (a range of columns per
// line, and the scrolls of lines 1..24), so that whoever shows the grid
// somewhere else looks only at those cells.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/platform.hpp"

namespace talmoren {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attribute = normal_attribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

inline constexpr Cell blank_cell{};

// Every line of a screen blank. A grid starts as one copy of it (4,000
// bytes), not as a loop over its 2,000 cells; defined in a file of its own
// (blank_lines.cpp), so that the compiler copies it instead of writing
// each blank.
using CellLines = std::array<std::array<Cell, screen_columns>, screen_lines>;
extern const CellLines blank_lines;

class CellGrid {
 public:
  using Line = std::array<Cell, screen_columns>;

  CellGrid();
  // 1-based. The writable form counts the cell as changed.
  Cell& at(int line, int column);
  const Cell& at(int line, int column) const;
  // Counts the cell as changed only when it gets another value.
  void set(int line, int column, Cell cell);
  // The bytes of `text` from `column` on, with `attribute`, as set() puts
  // each; the line holds them all.
  void set_run(int line, int column, std::string_view text, std::uint8_t attribute);
  const Line& line(int line) const { return cells_.at(static_cast<std::size_t>(line - 1)); }
  void blank(int first_line, int last_line, std::uint8_t attribute);
  // Lines first+1..last move up by one, line last becomes blanks.
  void scroll_up(int first_line, int last_line, std::uint8_t attribute);
  // The bytes of one line, 80 characters.
  std::string line_text(int line) const;

  // Teletype output as the console's own character output does it: the
  // cursor is moved; at the bottom right the whole screen scrolls.
  void teletype(std::uint8_t byte, int& line, int& column);

  // The record of changes. A line's changed columns lie within
  // changed_first..changed_last (both 0 when none changed). The changes
  // of a line moved by a scroll move with it, so the ranges always name
  // the grid's present lines. scrolls() counts the scrolls of lines 1..24
  // since the record was cleared; every other line move marks its lines.
  int changed_first(int line) const { return first_.at(static_cast<std::size_t>(line - 1)); }
  int changed_last(int line) const { return last_.at(static_cast<std::size_t>(line - 1)); }
  int scrolls() const { return scrolls_; }
  bool changed() const { return any_; }
  void clear_changes();
  // Counts every cell as changed (for a new copy that knows nothing).
  void mark_all_changed() { mark(1, screen_lines, 1, screen_columns); }

 private:
  void mark(int first_line, int last_line, int first_column, int last_column);

  CellLines cells_ = blank_lines;
  std::array<int, screen_lines> first_{};
  std::array<int, screen_lines> last_{};
  int scrolls_ = 0;
  bool any_ = false;
};

}  // namespace talmoren
