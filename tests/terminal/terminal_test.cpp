#include "terminal/terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runtime/program_end.hpp"
#include "screen/cell_grid.hpp"
#include "terminal/charset_helpers.hpp"
#include "terminal/cp437.hpp"
#include "terminal/terminal_painter.hpp"

namespace talmoren {
namespace {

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
      } else if (b < 0x20) {
        if (b == 7) ++bells;
        if (b == '\b' && column > 1) --column;
        if (b == '\r') column = 1;
        if (b == '\n') {
          if (line == lines_) {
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

  int line = 1, column = 1, bells = 0, erases = 0, line_moves = 0;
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
      case 'B':
        line = std::min(lines_, line + number(0, 1));
        break;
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

// Whether the fake terminal shows the model: every visible cell has the
// model's glyph in the model's colours, the grid's cell (top, left) at the
// terminal's top left.
::testing::AssertionResult shows(const FakeTerminal& term, const CellGrid& model, int lines,
                                 int columns, int top = 1, int left = 1) {
  for (int l = 1; l <= std::min(lines, screen_lines); ++l) {
    for (int c = 1; c <= std::min(columns, screen_columns); ++c) {
      const Cell& want = model.at(l + top - 1, c + left - 1);
      const auto& have = term.at(l, c);
      if (have.glyph != cp437_glyph(want.ch) ||
          have.sgr != TerminalPainter::attribute_sequence(want.attribute)) {
        return ::testing::AssertionFailure()
               << "terminal cell " << l << "," << c << " shows U+" << std::hex
               << static_cast<unsigned>(have.glyph) << " for byte " << std::dec << int(want.ch)
               << " (view from " << top << "," << left << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(TerminalPainter, RandomEditsAlwaysShowTheModelAtEverySize) {
  const struct {
    int lines, columns;
  } sizes[] = {{25, 80}, {20, 60}, {30, 100}, {24, 80}, {25, 79}, {1, 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.lines) + "x" + std::to_string(size.columns));
    std::mt19937 random(1234);
    TerminalPainter painter;
    painter.set_size(size.lines, size.columns);
    FakeTerminal term(size.lines, size.columns);
    CellGrid model;
    std::string out;
    painter.frame(model, 1, 1, CursorShape::hidden, out);
    term.feed(out);
    ASSERT_TRUE(shows(term, model, size.lines, size.columns));
    for (int round = 0; round < 200; ++round) {
      const int edits = static_cast<int>(random() % 6);
      for (int e = 0; e < edits; ++e) {
        const auto ch = static_cast<std::uint8_t>(random() % 256);
        const auto attribute = static_cast<std::uint8_t>(random() % 8 == 0 ? random() % 256 : 7);
        model.at(static_cast<int>(random() % 25) + 1, static_cast<int>(random() % 80) + 1) =
            Cell{ch, attribute};
      }
      if (round % 37 == 0) model.scroll_up(1, scroll_last_line, normal_attribute);
      if (round % 53 == 0) model.blank(3, 9, normal_attribute);
      const auto shape = static_cast<CursorShape>(random() % 3);
      const int line = static_cast<int>(random() % 25) + 1;
      const int column = static_cast<int>(random() % 80) + 1;
      out.clear();
      painter.frame(model, line, column, shape, out);
      term.feed(out);
      const int top = painter.top();
      const int left = painter.left();
      ASSERT_TRUE(shows(term, model, size.lines, size.columns, top, left)) << "round " << round;
      // The view holds the cursor's cell, at every size.
      ASSERT_TRUE(line >= top && line < top + size.lines && column >= left &&
                  column < left + size.columns)
          << "round " << round;
      ASSERT_EQ(term.cursor_visible, shape != CursorShape::hidden);
      if (term.cursor_visible) {
        ASSERT_EQ(term.line, line - top + 1);
        ASSERT_EQ(term.column, column - left + 1);
      }
    }
  }
}

TEST(TerminalPainter, ATypedCharacterCostsAFewBytesAndNoRedraw) {
  TerminalPainter painter;
  CellGrid model;
  std::string out;
  painter.frame(model, 12, 45, CursorShape::underline, out);
  FakeTerminal term(25, 80);
  term.feed(out);

  out.clear();
  painter.frame(model, 12, 45, CursorShape::underline, out);
  EXPECT_EQ(out, "") << "nothing changed, nothing sent";

  model.at(12, 45) = Cell{'7', normal_attribute};
  out.clear();
  painter.frame(model, 12, 46, CursorShape::underline, out);
  term.feed(out);
  EXPECT_LE(out.size(), 32u);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  EXPECT_TRUE(shows(term, model, 25, 80));
  EXPECT_EQ(term.column, 46);
  EXPECT_TRUE(term.cursor_visible);

  // A glyph from the upper half elsewhere on the line, cursor hidden.
  model.at(12, 60) = Cell{219, normal_attribute};
  out.clear();
  painter.frame(model, 12, 46, CursorShape::hidden, out);
  EXPECT_LE(out.size(), 32u);
  term.feed(out);
  EXPECT_TRUE(shows(term, model, 25, 80));
  EXPECT_FALSE(term.cursor_visible);
}

// Writes a text into the model from a cell on.
void put_text(CellGrid& model, int line, int column, const std::string& text) {
  for (char ch : text)
    model.set(line, column++, Cell{static_cast<std::uint8_t>(ch), normal_attribute});
}

// A painter and a fake terminal that have shown the model once.
struct Painted {
  TerminalPainter painter;
  FakeTerminal term{25, 80};
  CellGrid model;
  std::string out;

  // One frame; its bytes are returned and fed to the terminal.
  std::string frame(int line, int column, CursorShape shape = CursorShape::underline) {
    out.clear();
    painter.frame(model, line, column, shape, out);
    term.feed(out);
    return out;
  }
};

TEST(TerminalPainter, EveryChangeInTheRecordIsShownAndNothingElseIsSent) {
  // The change record must name every cell written through at(), set(),
  // blank() and scroll_up(): a cell it misses stays wrong on the terminal.
  std::mt19937 random(99);
  Painted p;
  p.frame(1, 1, CursorShape::hidden);
  for (int round = 0; round < 300; ++round) {
    const int kind = static_cast<int>(random() % 10);
    int line = static_cast<int>(random() % 25) + 1;
    int column = static_cast<int>(random() % 80) + 1;
    const auto ch = static_cast<std::uint8_t>('A' + random() % 26);
    if (kind < 5) {
      p.model.set(line, column, Cell{ch, normal_attribute});
    } else if (kind < 7) {
      p.model.at(line, column).ch = ch;
    } else if (kind == 7) {
      p.model.blank(line, std::min(25, line + 2), normal_attribute);
    } else if (kind == 8) {
      p.model.scroll_up(1, scroll_last_line, normal_attribute);
    } else {
      p.model.teletype(ch, line, column);
    }
    p.frame(1, 1, CursorShape::hidden);
    ASSERT_TRUE(shows(p.term, p.model, 25, 80)) << "round " << round << " kind " << kind;
    EXPECT_FALSE(p.model.changed());
    EXPECT_EQ(p.frame(1, 1, CursorShape::hidden), "") << "a frame without changes sends nothing";
  }
}

TEST(CellGrid, ChangeRecordNamesWhatChangedAndMovesWithAScroll) {
  CellGrid grid;
  EXPECT_FALSE(grid.changed());
  grid.set(3, 10, Cell{' ', normal_attribute});  // the same value: no change
  EXPECT_FALSE(grid.changed());
  grid.set(3, 10, Cell{'x', normal_attribute});
  grid.set(3, 4, Cell{'y', normal_attribute});
  EXPECT_EQ(grid.changed_first(3), 4);
  EXPECT_EQ(grid.changed_last(3), 10);
  grid.blank(5, 5, normal_attribute);  // blank already: no change
  EXPECT_EQ(grid.changed_first(5), 0);
  grid.scroll_up(1, scroll_last_line, normal_attribute);
  EXPECT_EQ(grid.scrolls(), 1);
  EXPECT_EQ(grid.changed_first(2), 4) << "the changes of line 3 are on line 2 now";
  EXPECT_EQ(grid.changed_last(2), 10);
  EXPECT_EQ(grid.changed_first(3), 0);
  EXPECT_EQ(grid.changed_first(24), 0) << "the new line is blank, as on a copy that scrolled";
  grid.at(25, 80);
  EXPECT_EQ(grid.changed_first(25), 80) << "a writable cell counts as changed";
  grid.scroll_up(1, screen_lines, normal_attribute);  // the whole screen: every line
  for (int l = 1; l <= screen_lines; ++l) EXPECT_EQ(grid.changed_first(l), 1) << "line " << l;
  EXPECT_EQ(grid.scrolls(), 1);
  grid.clear_changes();
  EXPECT_FALSE(grid.changed());
  EXPECT_EQ(grid.scrolls(), 0);
  EXPECT_EQ(grid.changed_first(2), 0);
}

TEST(TerminalPainter, BytesOfTheCommonSteps) {
  // A question with a typed answer "123" (prompt at column 1..44, cursor at
  // 3,48); each case changes the model and names the exact bytes.
  const struct {
    const char* name;
    void (*change)(CellGrid&);
    int line, column;
    std::string bytes;
  } cases[] = {
      {"typed character", [](CellGrid& m) { put_text(m, 3, 48, "4"); }, 3, 49, "4"},
      {"Backspace at the end", [](CellGrid& m) { put_text(m, 3, 47, " "); }, 3, 47, "\b \b"},
      {"Left", [](CellGrid&) {}, 3, 47, "\b"},
      {"Right", [](CellGrid&) {}, 3, 49, "\x1b[C"},
      {"Home", [](CellGrid&) {}, 3, 45, "\b\b\b"},
      {"to column 1", [](CellGrid&) {}, 3, 1, "\r"},
      {"far left", [](CellGrid&) {}, 3, 10, "\x1b[38D"},
      {"column 2", [](CellGrid&) {}, 3, 2, "\x1b[2G"},
      {"next line", [](CellGrid&) {}, 4, 48, "\n"},
      {"another line", [](CellGrid&) {}, 12, 1, "\x1b[12H"},
      {"top left", [](CellGrid&) {}, 1, 1, "\x1b[H"},
      {"two changes with a short gap",
       [](CellGrid& m) {
         put_text(m, 3, 45, "9");
         put_text(m, 3, 48, "9");
       },
       3, 49, "\b\b\b9239"},
      {"erased answer (erase to the end)",
       [](CellGrid& m) {
         m.blank(3, 3, normal_attribute);
         put_text(m, 3, 1, "ABC");
       },
       3, 4, "\b\b\b\x1b[K\x1b[4G"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Painted p;
    put_text(p.model, 3, 1, "ABC");
    put_text(p.model, 3, 45, "123");
    p.frame(3, 48);
    c.change(p.model);
    EXPECT_EQ(p.frame(c.line, c.column), c.bytes);
    EXPECT_TRUE(shows(p.term, p.model, 25, 80));
    EXPECT_EQ(p.term.line, c.line);
    EXPECT_EQ(p.term.column, c.column);
  }
}

// The same cells on terminals of other character sets: one byte a glyph in
// an 8-bit set, the substitute where the set has no such glyph, and the
// terminal's cursor is still where the painter counts it.
TEST(TerminalPainter, GlyphsGoOutInTheTerminalsCharacterSet) {
  const struct {
    const char* name;
    const char* codeset;  // nullptr: no table, UTF-8
    bool linux_console;
    std::string bytes;  // of section sign, e acute, horizontal line
  } cases[] = {
      {"UTF-8", nullptr, false, "\xc2\xa7\xc3\xa9\xe2\x94\x80"},
      {"UTF-8 on the Linux console", nullptr, true, "\xc2\xa7\xc3\xa9\xe2\x94\x80"},
      {"Latin-1", "ISO-8859-1", false, "\xa7\xe9?"},
      {"Latin-1 on the Linux console", "ISO-8859-1", true, "\xa7\xe9?"},
      {"KOI8-R", "KOI8-R", false, "??\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<GlyphBytes> glyphs;
    if (c.codeset != nullptr) {
      glyphs = glyphs_of_set(c.codeset);
      ASSERT_TRUE(glyphs.has_value());
    }
    TerminalPainter painter(c.linux_console);
    painter.set_glyphs(glyphs ? &*glyphs : nullptr);
    CellGrid model;
    std::string out;
    painter.frame(model, 1, 1, CursorShape::underline, out);
    put_text(model, 3, 1, "\x15\x82\xc4");
    out.clear();
    painter.frame(model, 3, 4, CursorShape::underline, out);
    EXPECT_EQ(out, "\x1b[3H" + c.bytes);
    put_text(model, 3, 4, "x");
    out.clear();
    painter.frame(model, 3, 5, CursorShape::underline, out);
    EXPECT_EQ(out, "x");
  }
}

TEST(TerminalPainter, AClearedScreenIsErasedNotPaintedWithBlanks) {
  Painted p;
  for (int l = 1; l <= 19; ++l) put_text(p.model, l, 1, "line " + std::to_string(l));
  put_text(p.model, 25, 1, "1       2       3");
  p.frame(20, 1, CursorShape::hidden);
  const struct {
    const char* name;
    int first, last;
    std::string erase;
  } cases[] = {
      {"lines 1 to 24, key line kept", 1, 24, "\x1b[1J"},
      {"the whole screen", 1, 25, "\x1b[J"},
      {"from line 5 down", 5, 25, "\x1b[J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Painted q;
    q.model = p.model;
    q.frame(20, 1, CursorShape::hidden);
    q.model.blank(c.first, c.last, normal_attribute);
    const std::string bytes = q.frame(1, 1, CursorShape::hidden);
    EXPECT_NE(bytes.find(c.erase), std::string::npos) << "sent: " << bytes;
    EXPECT_LE(bytes.size(), 20u) << "sent: " << bytes;
    EXPECT_TRUE(shows(q.term, q.model, 25, 80));
  }
}

TEST(TerminalPainter, AScrollMovesLinesOneToTwentyFourAndNeverLineTwentyFive) {
  const char key_line[] = "1       2       3       4";
  for (const int lines : {25, 30}) {
    SCOPED_TRACE(std::to_string(lines) + " lines");
    Painted p;
    p.painter.set_size(lines, 80);
    p.term = FakeTerminal(lines, 80);
    for (int l = 1; l <= 24; ++l) put_text(p.model, l, 1, "text of line " + std::to_string(l));
    put_text(p.model, 25, 1, key_line);
    p.frame(24, 17);
    p.model.scroll_up(1, scroll_last_line, normal_attribute);
    put_text(p.model, 24, 1, "new line");
    const std::string bytes = p.frame(24, 9);
    EXPECT_TRUE(shows(p.term, p.model, lines, 80));
    EXPECT_EQ(p.term.line_moves, 2) << "one delete and one insert of a line";
    EXPECT_LE(bytes.size(), 40u + std::strlen("new line")) << "sent: " << bytes;
    EXPECT_EQ(p.term.at(25, 1).glyph, U'1');
    EXPECT_EQ(p.term.at(23, 6).glyph, U'o') << "line 24 moved to line 23";
  }
}

TEST(TerminalPainter, ASmallTerminalShowsThePartAroundTheCursor) {
  const struct {
    const char* name;
    int lines, columns;
    int cursor_line, cursor_column;
    int top, left;
  } steps[] = {
      {"the cursor inside the top left part", 20, 70, 3, 45, 1, 1},
      {"the cursor on line 21", 20, 70, 21, 45, 2, 1},
      {"up again inside the view: it stays", 20, 70, 5, 45, 2, 1},
      {"up beyond the view's top", 20, 70, 1, 1, 1, 1},
      {"column 75 of 70: half a width on, within the grid", 20, 70, 10, 75, 1, 11},
      {"narrower: 40 columns, column 45 still in view", 20, 40, 21, 45, 2, 11},
      {"past the right edge: half a width on", 20, 40, 21, 60, 2, 40},
      {"back to column 1", 20, 40, 21, 1, 2, 1},
      {"the whole grid again at 80x25", 25, 80, 21, 45, 1, 1},
      {"and at a larger size", 30, 100, 21, 80, 1, 1},
  };
  Painted p;
  for (int l = 1; l <= 25; ++l) {
    for (int c = 1; c <= 80; ++c) {
      p.model.set(l, c, Cell{static_cast<std::uint8_t>('A' + (l + c) % 26), normal_attribute});
    }
  }
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.lines != p.painter.lines() || s.columns != p.painter.columns()) {
      p.painter.set_size(s.lines, s.columns);
      p.term = FakeTerminal(s.lines, s.columns);  // repainted from nothing after a resize
    }
    p.frame(s.cursor_line, s.cursor_column);
    EXPECT_EQ(p.painter.top(), s.top);
    EXPECT_EQ(p.painter.left(), s.left);
    EXPECT_TRUE(shows(p.term, p.model, s.lines, s.columns, s.top, s.left));
    EXPECT_TRUE(p.term.cursor_visible);
    EXPECT_EQ(p.term.line, s.cursor_line - s.top + 1);
    EXPECT_EQ(p.term.column, s.cursor_column - s.left + 1);
  }
  // The view moving down or up by lines moves what stays in view with a
  // delete or an insert of lines and paints only the lines that came in.
  p.painter.set_size(20, 70);
  p.term = FakeTerminal(20, 70);
  p.frame(21, 45);
  const struct {
    const char* name;
    int cursor_line, top;
  } moves[] = {{"one line down", 22, 3}, {"three lines down", 25, 6}, {"two lines up", 4, 4}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.name);
    p.term.line_moves = 0;
    const std::string bytes = p.frame(m.cursor_line, 45);
    EXPECT_EQ(p.painter.top(), m.top);
    EXPECT_TRUE(shows(p.term, p.model, 20, 70, m.top, 1));
    EXPECT_EQ(p.term.line_moves, 1);
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << "no repaint";
    EXPECT_LT(bytes.size(), 300u) << "the lines that came in, not the whole view";
  }
}

TEST(TerminalPainter, SizeChangeAndInvalidateRepaintEverything) {
  TerminalPainter painter;
  CellGrid model;
  model.at(1, 1) = Cell{'A', normal_attribute};
  std::string out;
  painter.frame(model, 1, 1, CursorShape::hidden, out);
  for (int step = 0; step < 2; ++step) {
    if (step == 0) painter.set_size(20, 60);
    if (step == 1) painter.invalidate();
    out.clear();
    painter.frame(model, 1, 1, CursorShape::hidden, out);
    FakeTerminal term(painter.lines(), painter.columns());
    term.feed(out);  // a fresh terminal: everything must be in this frame
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_TRUE(shows(term, model, painter.lines(), painter.columns()));
  }
  out.clear();
  painter.set_size(20, 60);  // the same size again: nothing to do
  painter.frame(model, 1, 1, CursorShape::hidden, out);
  EXPECT_EQ(out, "");
}

TEST(TerminalPainter, CursorShapes) {
  const struct {
    bool linux_console;
    CursorShape shape;
    const char* expect;
  } cases[] = {
      {false, CursorShape::underline, "decscusr4 "},
      {false, CursorShape::half_block, "decscusr2 "},
      {true, CursorShape::underline, "linux?2"},
      {true, CursorShape::half_block, "linux?4"},
  };
  for (const auto& c : cases) {
    TerminalPainter painter(c.linux_console);
    CellGrid model;
    FakeTerminal term(25, 80);
    std::string out;
    painter.frame(model, 3, 4, c.shape, out);
    term.feed(out);
    EXPECT_EQ(term.shape, c.expect);
    EXPECT_TRUE(term.cursor_visible);
    EXPECT_EQ(term.line, 3);
    EXPECT_EQ(term.column, 4);
    // Hiding and showing again does not resend the shape.
    out.clear();
    painter.frame(model, 3, 4, CursorShape::hidden, out);
    painter.frame(model, 3, 4, c.shape, out);
    EXPECT_EQ(out, "\x1b[?25l\x1b[?25h");
  }
}

TEST(TerminalPainter, AttributesAsColours) {
  const struct {
    int attribute;
    const char* sgr;
  } cases[] = {
      {0x07, "\x1b[0;37;40m"},    // light grey on black
      {0x1F, "\x1b[0;97;44m"},    // bright white on blue
      {0x70, "\x1b[0;30;47m"},    // black on light grey
      {0x4E, "\x1b[0;93;41m"},    // yellow on red
      {0x82, "\x1b[0;32;40;5m"},  // blinking green
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalPainter::attribute_sequence(static_cast<std::uint8_t>(c.attribute)), c.sgr);
  }
}

TEST(TerminalPainter, EnterAndLeaveUndoEachOther) {
  for (const bool linux_console : {false, true}) {
    for (const bool alternate_screen : {true, false}) {
      SCOPED_TRACE(std::string(linux_console ? "linux" : "xterm") +
                   (alternate_screen ? ", alternate screen" : ", normal screen"));
      FakeTerminal term(25, 80);
      term.feed(TerminalPainter::enter_sequence(alternate_screen));
      EXPECT_EQ(term.alternate, alternate_screen);
      EXPECT_FALSE(term.autowrap);
      EXPECT_FALSE(term.cursor_visible);
      TerminalPainter painter(linux_console);
      std::string out;
      CellGrid model;
      painter.frame(model, 1, 1, CursorShape::half_block, out);
      term.feed(out);
      term.feed(TerminalPainter::leave_sequence(linux_console, alternate_screen));
      EXPECT_FALSE(term.alternate);
      EXPECT_TRUE(term.autowrap);
      EXPECT_TRUE(term.cursor_visible);
      EXPECT_EQ(term.sgr, "\x1b[0m");
      EXPECT_EQ(term.shape, linux_console ? "linux?0" : "decscusr0 ");
    }
  }
}

// Runs the body with standard input and output replaced by the given
// descriptors, and puts them back afterwards.
template <typename Body>
void with_streams(int input, int output, Body body) {
  const int saved_in = ::dup(STDIN_FILENO);
  const int saved_out = ::dup(STDOUT_FILENO);
  ::dup2(input, STDIN_FILENO);
  ::dup2(output, STDOUT_FILENO);
  body();
  ::dup2(saved_in, STDIN_FILENO);
  ::dup2(saved_out, STDOUT_FILENO);
  ::close(saved_in);
  ::close(saved_out);
}

TEST(TerminalConsole, WithoutATerminalKeepsCellsAndUsesTheStreams) {
  int in_pipe[2], out_pipe[2];
  ASSERT_EQ(::pipe(in_pipe), 0);
  ASSERT_EQ(::pipe(out_pipe), 0);
  ASSERT_EQ(::write(in_pipe[1], "ab", 2), 2);
  ::close(in_pipe[1]);
  bool screen = true, in_console = true, out_console = true, waiting = true;
  std::optional<std::uint8_t> b1, b2, b3;
  ScreenInfo info;
  KeyCode key;
  std::uint64_t sent = 1;
  long waited_ms = 0;
  with_streams(in_pipe[0], out_pipe[1], [&] {
    TerminalConsole console;
    screen = console.has_screen();
    in_console = console.stream_is_console(Stream::input);
    out_console = console.stream_is_console(Stream::output);
    console.put_cell(1, 1, 'Z', normal_attribute);
    console.console_char('Q');
    console.console_char(7);
    console.flush();
    info = console.screen_info();
    waiting = console.key_waiting();
    const auto start = std::chrono::steady_clock::now();
    key = console.wait_key();  // must not hang
    waited_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
    b1 = console.read_input_byte();
    b2 = console.read_input_byte();
    b3 = console.read_input_byte();
    console.write_output_byte('X');
    console.write_output_byte(7);
    sent = console.bytes_sent();
  });
  ::close(out_pipe[1]);
  char buffer[16];
  const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
  ::close(out_pipe[0]);
  ::close(in_pipe[0]);

  EXPECT_FALSE(screen);
  EXPECT_FALSE(in_console);
  EXPECT_FALSE(out_console);
  EXPECT_EQ(info.columns, 80);
  EXPECT_EQ(info.lines, 25);
  EXPECT_EQ(info.cursor_line, 1);
  EXPECT_EQ(info.cursor_column, 2);  // console_char moved it, the bell did not
  EXPECT_FALSE(waiting);
  EXPECT_LT(waited_ms, 1000);
  (void)key;
  EXPECT_EQ(b1, std::optional<std::uint8_t>('a'));
  EXPECT_EQ(b2, std::optional<std::uint8_t>('b'));
  EXPECT_EQ(b3, std::nullopt);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "X\a");
  EXPECT_EQ(sent, 0u);
}

// Standard output is gathered: a flush of the screen sends nothing, a read
// of input sends it all in one write first, and so does the end.
TEST(TerminalConsole, StandardOutputIsSentBeforeEachReadAndAtTheEnd) {
  int in_pipe[2], out_pipe[2];
  ASSERT_EQ(::pipe(in_pipe), 0);
  ASSERT_EQ(::pipe(out_pipe), 0);
  ASSERT_EQ(::write(in_pipe[1], "7", 1), 1);
  ::close(in_pipe[1]);
  ::fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  auto available = [&] {
    char buffer[64];
    const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  };
  std::string after_flush, after_read, after_end_of_input, at_the_end;
  with_streams(in_pipe[0], out_pipe[1], [&] {
    TerminalConsole console;
    for (char c : std::string("Q? ")) console.write_output_byte(static_cast<std::uint8_t>(c));
    console.flush();
    after_flush = available();
    (void)console.read_input_byte();
    after_read = available();
    console.write_output_byte('7');
    console.write_output_byte(13);
    (void)console.read_input_byte();  // the end of the input
    after_end_of_input = available();
    console.write_output_byte('X');
    console.flush();
    console.restore();
    at_the_end = available();
  });
  ::close(out_pipe[1]);
  ::close(out_pipe[0]);
  ::close(in_pipe[0]);
  EXPECT_EQ(after_flush, "");
  EXPECT_EQ(after_read, "Q? ");
  EXPECT_EQ(after_end_of_input, "7\r");
  EXPECT_EQ(at_the_end, "X");
}

// The console on a pseudo-terminal, in a child that has it as its
// controlling terminal. The child reports what it saw as one line of text.
struct PtyRun {
  std::string report;  // what the child wrote to the report pipe
  std::string screen;  // every byte the child sent to the terminal
  int status = -1;
};

template <typename Child, typename Parent>
PtyRun run_on_pty(Child child, Parent parent) {
  PtyRun run;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed";
    return run;
  }
  int report[2];
  if (::pipe(report) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::close(report[0]);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    std::string text = child();
    [[maybe_unused]] auto w = ::write(report[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(slave);
  ::close(report[1]);
  parent(master, run.screen);
  // Collect the rest of the output until the child has gone.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    run.screen.append(buffer, static_cast<std::size_t>(n));
  }
  ::waitpid(pid, &run.status, 0);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0)
    run.report.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  ::close(master);
  return run;
}

// Reads what the child sends until `marker` has been seen (or 5 s pass).
void read_until(int master, std::string& screen, const std::string& marker) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (screen.find(marker) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    screen.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string key_text(KeyCode k) {
  return std::to_string(k.ch) + "," + std::to_string(k.scan);
}

TEST(TerminalConsole, OnATerminalRawModeKeysAndRestore) {
  const PtyRun run = run_on_pty(
      [] {
        termios before{};
        ::tcgetattr(STDIN_FILENO, &before);
        std::string r;
        {
          TerminalConsole console;
          termios raw{};
          ::tcgetattr(STDIN_FILENO, &raw);
          r += console.has_screen() ? "screen " : "no-screen ";
          r +=
              (raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 ? "lflag-raw " : "lflag-cooked ";
          r += (raw.c_iflag & (IXON | ICRNL)) == 0 ? "iflag-raw " : "iflag-cooked ";
          const ScreenInfo info = console.screen_info();
          r += std::to_string(info.cursor_line) + "," + std::to_string(info.cursor_column) + " ";
          console.put_cell(2, 3, 'R', normal_attribute);
          console.console_char('!');  // at the cursor, line 1 column 1
          console.console_char(7);
          // The parent types Up, a lone Esc, Ctrl-C, DEL and e acute.
          for (int i = 0; i < 5; ++i) r += key_text(console.wait_key()) + " ";
          console.restore();
          console.restore();  // twice is harmless
        }
        termios after{};
        ::tcgetattr(STDIN_FILENO, &after);
        r += (before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag &&
              before.c_oflag == after.c_oflag)
                 ? "restored"
                 : "not-restored";
        return r;
      },
      [](int master, std::string& screen) {
        read_until(master, screen, "!");
        const char* keys[] = {"\x1b[A", "\x1b", "\x03", "\x7f", "\xc3\xa9"};
        for (const char* k : keys) {
          // Each key after the previous one was taken: the lone Esc must be
          // decided by its timeout, not by the next byte.
          ASSERT_GT(::write(master, k, std::strlen(k)), 0);
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
          while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
              char buffer[256];
              const ssize_t n = ::read(master, buffer, sizeof buffer);
              if (n > 0) screen.append(buffer, static_cast<std::size_t>(n));
            }
          }
        }
      });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(run.report, "screen lflag-raw iflag-raw 1,1 0,72 27,0 3,0 8,0 130,0 restored");

  FakeTerminal term(25, 80);
  term.feed(run.screen);
  EXPECT_EQ(term.at(2, 3).glyph, U'R');
  EXPECT_EQ(term.at(1, 1).glyph, U'!');
  EXPECT_EQ(term.bells, 1);
  EXPECT_FALSE(term.alternate);
  EXPECT_TRUE(term.autowrap);
  EXPECT_TRUE(term.cursor_visible);
  EXPECT_EQ(term.sgr, "\x1b[0m");
}

// Giving the terminal back puts its cursor where the model's cursor stands,
// on a line of its own, so that what is written after the hand-back (the
// report once more, the shell's prompt) starts at column 1 on a terminal
// without an alternate screen too.
struct HandBackCase {
  const char* name;
  int line, column;  // the model's cursor
  int after_line;    // where the text written after the hand-back starts
};

void PrintTo(const HandBackCase& c, std::ostream* os) {
  *os << c.name;
}

class HandBack : public ::testing::TestWithParam<HandBackCase> {};

TEST_P(HandBack, LeavesTheCursorOnALineOfItsOwn) {
  const HandBackCase& c = GetParam();
  const PtyRun run = run_on_pty(
      [&c] {
        {
          TerminalConsole console;
          for (int l = 1; l <= 24; ++l) console.put_cell(l, 40, 'x', normal_attribute);
          console.set_cursor(c.line, c.column);
          console.cursor_shape(CursorShape::hidden);
          console.flush();
          console.restore();
        }
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "after", 5);
        return std::string();
      },
      [](int master, std::string& screen) { read_until(master, screen, "after"); });
  FakeTerminal term(25, 80);
  term.feed(run.screen);
  EXPECT_EQ(term.at(c.after_line, 1).glyph, U'a');
  EXPECT_EQ(term.line, c.after_line);
  EXPECT_EQ(term.column, 6);
}

// The console's own character output gathers its bytes: a report of many
// characters is sent as one frame at the flush, not a frame per byte, and
// the bell sounds after what was written before it.
TEST(TerminalConsole, ConsoleCharactersAreSentTogetherAtTheFlush) {
  const std::string report = "Division by zero in module TALMOREN\r\n";
  const PtyRun run = run_on_pty(
      [&report] {
        std::string r;
        TerminalConsole console;
        console.flush();
        const std::uint64_t before = console.bytes_sent();
        for (char ch : report) console.console_char(static_cast<std::uint8_t>(ch));
        console.console_char(7);
        r += console.bytes_sent() == before ? "held " : "sent-early ";
        console.flush();
        const std::uint64_t frame = console.bytes_sent() - before;
        // The text, one bell and at most a cursor move around it.
        r += frame >= report.size() - 2 + 1 && frame <= report.size() + 12
                 ? "one-frame"
                 : "frame-of-" + std::to_string(frame);
        console.restore();
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "after", 5);
        return r;
      },
      [](int master, std::string& screen) { read_until(master, screen, "after"); });
  EXPECT_EQ(run.report, "held one-frame");
  FakeTerminal term(25, 80);
  term.feed(run.screen);
  EXPECT_EQ(term.at(1, 1).glyph, U'D');
  EXPECT_EQ(term.bells, 1);
  const std::size_t text = run.screen.find("TALMOREN");
  const std::size_t bell = run.screen.find('\a');
  ASSERT_NE(text, std::string::npos);
  EXPECT_GT(bell, text) << "the bell after the text written before it";
}

INSTANTIATE_TEST_SUITE_P(Cursor, HandBack,
                         ::testing::Values(HandBackCase{"TopLeftOfAClearedScreen", 1, 1, 1},
                                           HandBackCase{"StartOfALineBelowAReport", 16, 1, 16},
                                           HandBackCase{"MiddleOfALineGoesToTheNext", 12, 45, 13}),
                         [](const ::testing::TestParamInfo<HandBackCase>& case_info) {
                           return case_info.param.name;
                         });

// What the console makes of the terminal and the streams it is given: the
// alternate screen only when the keys come from the terminal; a terminal that
// cannot address its cursor is used as redirected streams, in its own line
// mode, with no escape sequence at all.
struct TakeCase {
  const char* name;
  const char* term;  // nullptr: TERM unset
  bool input_from_file;
  std::string report;
  bool escapes;
  bool alternate;
};

void PrintTo(const TakeCase& c, std::ostream* os) {
  *os << c.name;
}

class TakingTheTerminal : public ::testing::TestWithParam<TakeCase> {};

TEST_P(TakingTheTerminal, FollowsTheStreamsAndTheTerminalKind) {
  const TakeCase& c = GetParam();
  const PtyRun run = run_on_pty(
      [&c] {
        if (c.term == nullptr) {
          ::unsetenv("TERM");
        } else {
          ::setenv("TERM", c.term, 1);
        }
        if (c.input_from_file) {
          const int null_fd = ::open("/dev/null", O_RDONLY);
          ::dup2(null_fd, STDIN_FILENO);
        }
        termios before{};
        ::tcgetattr(STDOUT_FILENO, &before);
        std::string r;
        {
          TerminalConsole console;
          termios during{};
          ::tcgetattr(STDOUT_FILENO, &during);
          r += console.has_screen() ? "screen" : "streams";
          r += console.uses_alternate_screen() ? " alternate" : " normal";
          r += console.stream_is_console(Stream::input) ? " in-console" : " in-stream";
          r += console.stream_is_console(Stream::output) ? " out-console" : " out-stream";
          r += console.stream_echoes_input() ? " echoed" : "";
          r += during.c_lflag == before.c_lflag ? " line-mode" : " raw";
          console.put_cell(1, 1, 'c', normal_attribute);
          for (char ch : std::string("text\r\n")) {
            console.write_output_byte(static_cast<std::uint8_t>(ch));
          }
          console.flush();
          console.restore();
        }
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "end", 3);
        return r;
      },
      [](int master, std::string& screen) { read_until(master, screen, "end"); });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(run.report, c.report);
  EXPECT_EQ(run.screen.find('\x1b') != std::string::npos, c.escapes) << run.screen;
  EXPECT_EQ(run.screen.find("\x1b[?1049h") != std::string::npos, c.alternate);
  EXPECT_NE(run.screen.find("text"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TakingTheTerminal,
    ::testing::Values(
        TakeCase{"KeysFromTheTerminal", "xterm", false,
                 "screen alternate in-console out-console raw", true, true},
        TakeCase{"AnswersFromAFile", "xterm", true, "screen normal in-stream out-console raw", true,
                 false},
        TakeCase{"DumbTerminal", "dumb", false,
                 "streams normal in-stream out-stream echoed line-mode", false, false},
        TakeCase{"EmptyTerm", "", false, "streams normal in-stream out-stream echoed line-mode",
                 false, false},
        TakeCase{"NoTerm", nullptr, false, "streams normal in-stream out-stream echoed line-mode",
                 false, false},
        TakeCase{"DumbTerminalAnswersFromAFile", "dumb", true,
                 "streams normal in-stream out-stream line-mode", false, false}),
    [](const ::testing::TestParamInfo<TakeCase>& case_info) { return case_info.param.name; });

// A terminal that has gone (its other side closed) ends the program as a
// hang-up does, also when the hang-up signal is ignored: the key wait ends
// with the exit of a hang-up instead of waking for ever.
TEST(TerminalConsole, AGoneTerminalEndsTheKeyWait) {
  const PtyRun run = run_on_pty(
      [] {
        ::signal(SIGHUP, SIG_IGN);
        ::alarm(10);  // the old behaviour: waiting for ever
        TerminalConsole console;
        console.put_cell(1, 1, '!', normal_attribute);
        console.flush();
        try {
          for (;;) {
            if (console.key_waiting()) (void)console.take_key();
            console.wait_for_input();
          }
        } catch (const ProgramExit& e) {
          return "exit " + std::to_string(e.status);
        }
      },
      [](int master, std::string& screen) {
        read_until(master, screen, "!");
        // The other side goes: the master is closed (and its number reused).
        const int null_fd = ::open("/dev/null", O_RDONLY);
        ::dup2(null_fd, master);
        ::close(null_fd);
      });
  ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
  EXPECT_EQ(run.report, "exit 129");
}

// A stop that the kernel discards (the process group is orphaned: its only
// process leads its session) leaves the terminal taken, not cooked.
TEST(TerminalConsole, ADiscardedStopKeepsTheTerminal) {
  const PtyRun run = run_on_pty(
      [] {
        std::string r;
        TerminalConsole console;
        ::raise(SIGTSTP);
        termios now{};
        ::tcgetattr(STDIN_FILENO, &now);
        r += (now.c_lflag & (ECHO | ICANON | ISIG)) == 0 ? "raw" : "cooked";
        console.restore();
        return r;
      },
      [](int, std::string&) {});
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(run.report, "raw");
}

// A signal while the terminal's output is suspended still ends the process
// with that signal: the handler's writes do not wait for the output.
struct SuspendedCase {
  const char* name;
  int sig;
  bool during_restore;  // the signal comes while restore() waits for the output
};

void PrintTo(const SuspendedCase& c, std::ostream* os) {
  *os << c.name;
}

class SuspendedOutput : public ::testing::TestWithParam<SuspendedCase> {};

TEST_P(SuspendedOutput, TheSignalEndsTheProcess) {
  const SuspendedCase& c = GetParam();
  const PtyRun run = run_on_pty(
      [&c] {
        ::alarm(10);  // the old behaviour: blocked in the handler for ever
        TerminalConsole console;
        console.put_cell(1, 1, '!', normal_attribute);
        console.flush();
        ::tcflow(STDOUT_FILENO, TCOOFF);
        if (!c.during_restore) {
          ::raise(c.sig);
          return std::string("not ended");
        }
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = c.sig;
        timer_t timer{};
        itimerspec when{};
        when.it_value.tv_nsec = 200'000'000;
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 ||
            ::timer_settime(timer, 0, &when, nullptr) != 0) {
          return std::string("no timer");
        }
        console.put_cell(2, 1, '?', normal_attribute);
        console.restore();  // waits for the suspended output
        return std::string("restore returned");
      },
      [](int master, std::string& screen) { read_until(master, screen, "!"); });
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status << " " << run.report;
  EXPECT_EQ(WTERMSIG(run.status), c.sig);
}

INSTANTIATE_TEST_SUITE_P(Signals, SuspendedOutput,
                         ::testing::Values(SuspendedCase{"Term", SIGTERM, false},
                                           SuspendedCase{"Interrupt", SIGINT, false},
                                           SuspendedCase{"Hangup", SIGHUP, false},
                                           SuspendedCase{"TermDuringRestore", SIGTERM, true},
                                           SuspendedCase{"QuitDuringRestore", SIGQUIT, true}),
                         [](const ::testing::TestParamInfo<SuspendedCase>& case_info) {
                           return case_info.param.name;
                         });

// A fatal signal in a run without a terminal (both streams redirected) still
// runs the cleanup hook before the process ends with that signal; one the
// caller ignored stays ignored, and after restore() the hook is out of play.
int g_cleanup_pipe = -1;
void note_cleanup() {
  const char b = 'c';
  [[maybe_unused]] const ssize_t n = ::write(g_cleanup_pipe, &b, 1);
}

struct FatalSignalCase {
  const char* name;
  int sig;
  bool ignored_at_start;
  bool after_restore;
  bool expect_cleanup;
  bool expect_killed;
};

void PrintTo(const FatalSignalCase& c, std::ostream* os) {
  *os << c.name;
}

class FatalSignalCleanup : public ::testing::TestWithParam<FatalSignalCase> {};

TEST_P(FatalSignalCleanup, RunsTheHookAndEndsWithTheSignal) {
  const FatalSignalCase& c = GetParam();
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(report[0]);
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    if (c.ignored_at_start) ::signal(c.sig, SIG_IGN);
    g_cleanup_pipe = report[1];
    TerminalConsole::set_fatal_signal_cleanup(note_cleanup);
    {
      TerminalConsole console;
      if (c.after_restore) console.restore();
      ::raise(c.sig);
    }
    const char b = 'a';
    [[maybe_unused]] const ssize_t n = ::write(report[1], &b, 1);
    ::_exit(0);
  }
  ::close(report[1]);
  std::string seen;
  char buffer[16];
  ssize_t n;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0)
    seen.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);

  EXPECT_EQ(seen.find('c') != std::string::npos, c.expect_cleanup) << seen;
  if (c.expect_killed) {
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_EQ(seen.find('a'), std::string::npos);
  } else {
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(seen, "a");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FatalSignalCleanup,
    ::testing::Values(FatalSignalCase{"Term", SIGTERM, false, false, true, true},
                      FatalSignalCase{"Hangup", SIGHUP, false, false, true, true},
                      FatalSignalCase{"Interrupt", SIGINT, false, false, true, true},
                      FatalSignalCase{"Quit", SIGQUIT, false, false, true, true},
                      FatalSignalCase{"HangupIgnoredAtStart", SIGHUP, true, false, false, false},
                      FatalSignalCase{"TermAfterRestore", SIGTERM, false, true, false, true}),
    [](const ::testing::TestParamInfo<FatalSignalCase>& case_info) {
      return case_info.param.name;
    });

}  // namespace
}  // namespace talmoren
