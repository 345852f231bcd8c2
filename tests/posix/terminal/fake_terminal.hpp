// A small terminal that understands what the painter sends, for the tests
// of the painter and of the terminal.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace talmoren {

// A small terminal that understands what the painter sends (cursor moves,
// erase, colours, modes, UTF-8 text with autowrap off), so a test can check
// what the screen ends up showing rather than which bytes were chosen.
class FakeTerminal {
 public:
  FakeTerminal(int lines, int columns) : lines_(lines), columns_(columns) {
    cells_.assign(static_cast<std::size_t>(lines) * static_cast<std::size_t>(columns), Shown{});
  }

  struct Shown {
    char32_t glyph = U' ';
    std::string sgr;  // the colour sequence in force when the cell was written
  };

  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = escape(bytes, i);
      } else if (b == 0x7F) {
        ++i;  // DEL: ignored, as real terminals do
      } else if (b < 0x20) {
        if (b == 7) ++bells;
        if (b == '\b' && column > 1) --column;
        if (b == '\r') column = 1;
        if (b == '\n') {
          if (region_bottom > 0 && line == region_bottom) {
            // A line feed on the region's last line scrolls the region.
            for (int l = region_top; l < region_bottom; ++l) copy_line(l + 1, l);
            for (int c = 1; c <= columns_; ++c) blank_cell(region_bottom, c);
            ++region_scrolls;
          } else if (line == lines_) {
            ADD_FAILURE() << "a line feed on the last line scrolls the whole terminal";
          } else {
            ++line;
          }
        }
        ++i;
      } else {
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? b : b & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
        i += length;
        put(cp);
      }
    }
  }

  const Shown& at(int at_line, int at_column) const {
    return cells_[static_cast<std::size_t>((at_line - 1) * columns_ + at_column - 1)];
  }

  int line = 1, column = 1, bells = 0, erases = 0, line_moves = 0, region_scrolls = 0;
  // The scroll region, 0 when none is set.
  int region_top = 0, region_bottom = 0;
  bool cursor_visible = true, autowrap = true, alternate = false;
  std::string shape = "default";
  std::string sgr;

 private:
  void put(char32_t cp) {
    if (line <= lines_ && column <= columns_) {
      cells_[static_cast<std::size_t>((line - 1) * columns_ + column - 1)] = Shown{cp, sgr};
    }
    if (column < columns_) ++column;  // autowrap off: stays on the last column
  }

  // Blank cells take the background in force (as terminals with
  // background colour erase do).
  void blank_cell(int l, int c) {
    cells_[static_cast<std::size_t>((l - 1) * columns_ + c - 1)] = Shown{U' ', sgr};
  }
  void copy_line(int from, int to) {
    for (int c = 1; c <= columns_; ++c) {
      cells_[static_cast<std::size_t>((to - 1) * columns_ + c - 1)] =
          cells_[static_cast<std::size_t>((from - 1) * columns_ + c - 1)];
    }
  }

  std::size_t escape(const std::string& s, std::size_t i) {
    if (i + 1 >= s.size() || s[i + 1] != '[') return i + 2;
    std::size_t j = i + 2;
    std::string params;
    while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x3F) params += s[j++];
    const char final_byte = s[j];
    const std::string whole = s.substr(i, j + 1 - i);
    auto number = [&](std::size_t index, int fallback) {
      std::vector<int> v;
      std::size_t start = 0;
      std::string p = params;
      if (!p.empty() && p[0] == '?') p.erase(0, 1);
      while (start <= p.size()) {
        const std::size_t semi = p.find(';', start);
        const std::string part = p.substr(start, semi - start);
        v.push_back(part.empty() ? fallback : std::stoi(part));
        if (semi == std::string::npos) break;
        start = semi + 1;
      }
      return index < v.size() ? v[index] : fallback;
    };
    switch (final_byte) {
      case 'H':
        line = number(0, 1);
        column = number(1, 1);
        break;
      case 'G':
        column = number(0, 1);
        break;
      case 'A':
        line = std::max(1, line - number(0, 1));
        break;
      case 'B': {
        // A move down stops at the region's last line when it starts in it.
        const int limit = region_bottom > 0 && line <= region_bottom ? region_bottom : lines_;
        line = std::min(limit, line + number(0, 1));
        break;
      }
      case 'r':
        region_top = number(0, 1);
        region_bottom = number(1, lines_);
        if (params.empty() || (region_top == 1 && region_bottom == lines_)) {
          region_top = region_bottom = 0;
        }
        line = column = 1;
        break;
      case 't':
        break;  // window operations of an entry's alternate screen strings
      case 'C':
        column = std::min(columns_, column + number(0, 1));
        break;
      case 'D':
        column = std::max(1, column - number(0, 1));
        break;
      case 'J': {
        // 0: from the cursor to the end, 1: from the start to the cursor, 2: all.
        const int mode = number(0, 0);
        for (int l = 1; l <= lines_; ++l) {
          for (int c = 1; c <= columns_; ++c) {
            const bool after = l > line || (l == line && c >= column);
            const bool before = l < line || (l == line && c <= column);
            if (mode == 2 || (mode == 0 && after) || (mode == 1 && before)) blank_cell(l, c);
          }
        }
        ++erases;
        break;
      }
      case 'K':
        for (int c = column; c <= columns_; ++c) blank_cell(line, c);
        ++erases;
        break;
      case 'M':
      case 'L': {
        // Delete or insert lines at the cursor's line; the lines below move.
        const int count = number(0, 1);
        for (int k = 0; k < count; ++k) {
          if (final_byte == 'M') {
            for (int l = line; l < lines_; ++l) copy_line(l + 1, l);
          } else {
            for (int l = lines_; l > line; --l) copy_line(l - 1, l);
          }
          for (int c = 1; c <= columns_; ++c) blank_cell(final_byte == 'M' ? lines_ : line, c);
        }
        column = 1;
        ++line_moves;
        break;
      }
      case 'm':
        sgr = whole;
        break;
      case 'q':
        shape = "decscusr" + params;
        break;
      case 'c':
        shape = "linux" + params;
        break;
      case 'h':
      case 'l': {
        const bool on = final_byte == 'h';
        if (params == "?25") cursor_visible = on;
        if (params == "?7") autowrap = on;
        if (params == "?1049") alternate = on;
        break;
      }
      default:
        ADD_FAILURE() << "sequence the painter should not send: " << whole.substr(1);
    }
    return j + 1;
  }

  int lines_, columns_;
  std::vector<Shown> cells_;
};

}  // namespace talmoren
