// A 25x80 grid of character cells, shared by both sides of the console
// platform for their copy of what the screen shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screen/platform.hpp"

namespace talmoren {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attribute = normal_attribute;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class CellGrid {
 public:
  CellGrid();
  Cell& at(int line, int column);  // 1-based
  const Cell& at(int line, int column) const;
  void blank(int first_line, int last_line, std::uint8_t attribute);
  // Lines first+1..last move up by one, line last becomes blanks.
  void scroll_up(int first_line, int last_line, std::uint8_t attribute);
  // The bytes of one line, 80 characters.
  std::string line_text(int line) const;

  // Teletype output as the console's own character output does it: the
  // cursor is moved; at the bottom right the whole screen scrolls.
  void teletype(std::uint8_t byte, int& line, int& column);

 private:
  std::array<std::array<Cell, screen_columns>, screen_lines> cells_{};
};

}  // namespace talmoren
