#include "screen/cell_grid.hpp"

namespace talmoren {

CellGrid::CellGrid() {
  blank(1, screen_lines, normal_attribute);
}

Cell& CellGrid::at(int line, int column) {
  return cells_.at(line - 1).at(column - 1);
}
const Cell& CellGrid::at(int line, int column) const {
  return cells_.at(line - 1).at(column - 1);
}

void CellGrid::blank(int first_line, int last_line, std::uint8_t attribute) {
  for (int l = first_line; l <= last_line; ++l) {
    for (auto& c : cells_.at(l - 1)) c = Cell{' ', attribute};
  }
}

void CellGrid::scroll_up(int first_line, int last_line, std::uint8_t attribute) {
  for (int l = first_line; l < last_line; ++l) cells_.at(l - 1) = cells_.at(l);
  blank(last_line, last_line, attribute);
}

std::string CellGrid::line_text(int line) const {
  std::string s;
  for (const auto& c : cells_.at(line - 1)) s.push_back(static_cast<char>(c.ch));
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
    case 7:  // bell: the caller sounds it; the cursor stays
      return;
    case 8:
      if (column > 1) --column;
      return;
    case 10:
      next_line();
      return;
    case 13:
      column = 1;
      return;
    default:
      break;
  }
  at(line, column) = Cell{byte, normal_attribute};
  if (++column > screen_columns) {
    column = 1;
    next_line();
  }
}

}  // namespace talmoren
