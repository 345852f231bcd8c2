#include "screen/cell_grid.hpp"

#include <algorithm>
#include <cstring>

#include "screen/control_bytes.hpp"

namespace talmoren {

// Every cell starts as a blank in the normal attribute (Cell's defaults).
CellGrid::CellGrid() = default;

// The mark is made before the caller writes through the reference, so a write through one kept
// past clear_changes() goes unrecorded. A line or column outside the grid throws
// std::out_of_range.
Cell& CellGrid::at(int line, int column) {
  Cell& cell =
      cells_.at(static_cast<std::size_t>(line - 1)).at(static_cast<std::size_t>(column - 1));
  mark(line, line, column, column);
  return cell;
}

const Cell& CellGrid::at(int line, int column) const {
  return cells_.at(static_cast<std::size_t>(line - 1)).at(static_cast<std::size_t>(column - 1));
}

void CellGrid::set(int line, int column, Cell cell) {
  Cell& have =
      cells_.at(static_cast<std::size_t>(line - 1)).at(static_cast<std::size_t>(column - 1));
  if (have == cell) return;
  have = cell;
  mark(line, line, column, column);
}

void CellGrid::set_run(int line, int column, std::string_view text, std::uint8_t attribute) {
  Line& cells = cells_.at(static_cast<std::size_t>(line - 1));
  // Columns count from 1, so 0 can stand for no change yet: ABC put at column 10 over AXC of the
  // same attribute leaves both at 11.
  int first = 0;
  int last = 0;
  for (const char c : text) {
    Cell& have = cells.at(static_cast<std::size_t>(column - 1));
    const Cell cell{static_cast<std::uint8_t>(c), attribute};
    if (have != cell) {
      have = cell;
      if (first == 0) first = column;
      last = column;
    }
    ++column;
  }
  // The changed cells' span, as marking each of them gives.
  if (first != 0) mark(line, line, first, last);
}

void CellGrid::mark(int first_line, int last_line, int first_column, int last_column) {
  for (int l = first_line; l <= last_line; ++l) {
    const auto i = static_cast<std::size_t>(l - 1);
    if (first_.at(i) == 0) {
      first_[i] = first_column;
      last_[i] = last_column;
    } else {
      // There is one range per line: 3..5 joined with 10..12 becomes 3..12, unchanged columns
      // included.
      first_[i] = std::min(first_[i], first_column);
      last_[i] = std::max(last_[i], last_column);
    }
  }
  any_ = true;
}

void CellGrid::clear_changes() {
  first_.fill(0);
  last_.fill(0);
  scrolls_ = 0;
  any_ = false;
}

void CellGrid::blank(int first_line, int last_line, std::uint8_t attribute) {
  const Cell cell{' ', attribute};
  Line blank_line;
  blank_line.fill(cell);
  for (int l = first_line; l <= last_line; ++l) {
    Line& line = cells_.at(static_cast<std::size_t>(l - 1));
    // Most lines of a screen being cleared are blank already.
    static_assert(sizeof(Line) == 2 * screen_columns, "cells compare as plain bytes");
    if (std::memcmp(line.data(), blank_line.data(), sizeof(Line)) == 0) continue;
    // Only the columns that were not blanks already count as changed.
    int first = 0;
    int last = 0;
    for (int c = 1; c <= screen_columns; ++c) {
      Cell& have = line[static_cast<std::size_t>(c - 1)];
      if (have == cell) continue;
      have = cell;
      if (first == 0) first = c;
      last = c;
    }
    if (first != 0) mark(l, l, first, last);
  }
}

void CellGrid::scroll_up(int first_line, int last_line, std::uint8_t attribute) {
  // Going from the top down, each line is copied up before it is overwritten itself.
  for (int l = first_line; l < last_line; ++l) {
    const auto i = static_cast<std::size_t>(l - 1);
    cells_.at(i) = cells_.at(i + 1);
  }
  if (first_line == 1 && last_line == scroll_last_line) {
    // The changes move up with their lines; the new last line is blank,
    // which a copy that scrolls the same way shows already.
    for (int l = first_line; l < last_line; ++l) {
      const auto i = static_cast<std::size_t>(l - 1);
      first_.at(i) = first_.at(i + 1);
      last_.at(i) = last_.at(i + 1);
    }
    const auto bottom = static_cast<std::size_t>(last_line - 1);
    first_.at(bottom) = last_.at(bottom) = 0;
    ++scrolls_;
    any_ = true;
    const Cell cell{' ', attribute};
    Line& line = cells_.at(bottom);
    line.fill(cell);
    // The viewer's scrolled copy has normal blanks here, so a blank in another attribute still has
    // to be repainted.
    if (cell != blank_cell) mark(last_line, last_line, 1, screen_columns);
  } else {
    // This move is not counted in scrolls(), so each of its lines is marked whole, as when
    // teletype() scrolls 1..25.
    mark(first_line, last_line, 1, screen_columns);
    cells_.at(static_cast<std::size_t>(last_line - 1)).fill(Cell{' ', attribute});
  }
}

std::string CellGrid::line_text(int line) const {
  std::string s;
  for (const auto& c : cells_.at(static_cast<std::size_t>(line - 1))) {
    s.push_back(static_cast<char>(c.ch));
  }
  return s;
}

void CellGrid::teletype(std::uint8_t byte, int& line, int& column) {
  auto next_line = [&] {
    if (line >= screen_lines) {
      scroll_up(1, screen_lines, normal_attribute);
      line = screen_lines;
    } else {
      ++line;
    }
  };
  switch (byte) {
    case ctl::bel:  // the caller sounds it; the cursor stays
      return;
    case ctl::bs:
      if (column > 1) --column;
      return;
    case ctl::lf:
      next_line();
      return;
    case ctl::cr:
      column = 1;
      return;
    default:
      break;
  }
  set(line, column, Cell{byte, normal_attribute});
  if (++column > screen_columns) {
    column = 1;
    next_line();
  }
}

}  // namespace talmoren
