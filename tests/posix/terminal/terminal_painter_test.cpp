#include "posix/terminal/terminal_painter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "posix/terminal/charset_helpers.hpp"
#include "posix/terminal/fake_terminal.hpp"
#include "screen/cell_grid.hpp"
#include "screen/cp437.hpp"

namespace talmoren {
namespace {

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
  // Without an entry, and with the entries of a terminal with a scroll
  // region and of one with neither a column address nor line insertion.
  for (const char* term_name : {"no-such-terminal-here", "xterm", "vt100"})
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::string(term_name) + " " + std::to_string(size.lines) + "x" +
                   std::to_string(size.columns));
      std::mt19937 random(1234);
      TerminalPainter painter(read_capabilities(term_name));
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
        if (painter.capabilities().hide_cursor) {
          ASSERT_EQ(term.cursor_visible, shape != CursorShape::hidden);
        }
        if (shape != CursorShape::hidden) {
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

// A short gap of unchanged cells behind the terminal's cursor is written
// again as it stands only when it holds plain ASCII: a glyph whose code is
// a control code, or the house (127, which a terminal takes for DEL and
// ignores), would not show and the next character would land early.
TEST(TerminalPainter, AShortGapIsRewrittenOnlyWhenItIsPlainText) {
  const struct {
    const char* name;
    std::uint8_t gap;
    bool rewritten;
  } cases[] = {
      {"a letter", 'b', true},
      {"the house, code 127", 127, false},
      {"the smiley, code 1", 1, false},
      {"a glyph of the upper half", 219, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Painted p;
    put_text(p.model, 5, 1, "a c");
    p.model.set(5, 2, Cell{c.gap, normal_attribute});
    p.frame(5, 4);
    // Columns 1 and 3 change in one frame: after column 1 the terminal's
    // cursor stands right before the gap.
    put_text(p.model, 5, 1, "A");
    put_text(p.model, 5, 3, "C");
    const std::string out = p.frame(5, 4);
    EXPECT_TRUE(shows(p.term, p.model, 25, 80));
    EXPECT_EQ(out.find('\x7f'), std::string::npos) << "DEL sent raw";
    EXPECT_EQ(out.find(std::string("A") + static_cast<char>(c.gap) + "C") != std::string::npos,
              c.rewritten)
        << out;
  }
}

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
      // The cursor steps over plain cells by writing them again: one byte
      // a cell where a move takes three.
      {"Right", [](CellGrid&) {}, 3, 49, " "},
      {"three right", [](CellGrid&) {}, 3, 51, "   "},
      {"four right", [](CellGrid&) {}, 3, 52, "\x1b[4C"},
      {"the blank after the next prompt",
       [](CellGrid& m) { put_text(m, 4, 1, "DISTANCE (FT.)...>? "); }, 4, 21,
       "\n\rDISTANCE (FT.)...>? "},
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

// How a scroll of lines 1..24 is sent depends on what the terminal has: a
// line feed at the bottom of the scroll region of lines 1..24 where it has
// one (xterm, a VT100), a delete and an insert of a line without an entry,
// and the lines painted again where it has neither.
TEST(TerminalPainter, AScrollUsesWhatTheTerminalHas) {
  TerminalCapabilities neither = read_capabilities("vt100");
  neither.scroll_region = false;
  const struct {
    const char* name;
    TerminalCapabilities caps;
    int line_moves, region_scrolls;
    std::size_t most_bytes;  // beyond the new line's text
  } cases[] = {
      {"xterm: scroll region", read_capabilities("xterm"), 0, 1, 14},
      {"vt100: scroll region, no insert or delete line", read_capabilities("vt100"), 0, 1, 14},
      {"no entry: delete and insert a line", built_in_capabilities(false), 2, 0, 40},
      {"neither: painted again", neither, 0, 0, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Painted p;
    p.painter = TerminalPainter(c.caps);
    for (int l = 1; l <= 24; ++l) put_text(p.model, l, 1, "text of line " + std::to_string(l));
    put_text(p.model, 25, 1, "1       2       3");
    p.frame(24, 17);
    for (int round = 0; round < 3; ++round) {
      p.model.scroll_up(1, scroll_last_line, normal_attribute);
      put_text(p.model, 24, 1, "new line");
      p.term.line_moves = p.term.region_scrolls = 0;
      const std::string bytes = p.frame(24, 9);
      EXPECT_TRUE(shows(p.term, p.model, 25, 80));
      EXPECT_EQ(p.term.line_moves, c.line_moves) << "sent: " << bytes;
      EXPECT_EQ(p.term.region_scrolls, c.region_scrolls) << "sent: " << bytes;
      EXPECT_LE(bytes.size(), c.most_bytes + std::strlen("new line")) << "sent: " << bytes;
      EXPECT_EQ(p.term.at(25, 1).glyph, U'1');
      EXPECT_EQ(bytes.find("\x1b[M"), c.line_moves == 0 ? std::string::npos : bytes.find("\x1b[M"));
    }
    // The text below the region is reached by an absolute move, never by a
    // line feed or a move down that the region would stop.
    put_text(p.model, 25, 20, "4");
    p.frame(24, 9);
    EXPECT_TRUE(shows(p.term, p.model, 25, 80));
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
  // Line 25 stays blank: with a key line there the view shows it (below).
  Painted p;
  for (int l = 1; l <= 24; ++l) {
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

// A terminal shorter than the grid shows line 25 once it holds the key
// line: lines 2 to 25 on 24 lines, as long as the cursor is not on line 1.
TEST(TerminalPainter, AShortTerminalShowsTheKeyLine) {
  const struct {
    const char* name;
    int lines;
    bool key_line;
    int cursor_line;
    int top;
  } cases[] = {
      {"24 lines, key line, cursor on a question", 24, true, 3, 2},
      {"24 lines, key line, cursor on line 24", 24, true, 24, 2},
      {"24 lines, key line, cursor on line 1", 24, true, 1, 1},
      {"24 lines, no key line", 24, false, 3, 1},
      {"20 lines, key line, cursor on line 10", 20, true, 10, 6},
      {"20 lines, key line, cursor on line 3", 20, true, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Painted p;
    p.painter.set_size(c.lines, 80);
    p.term = FakeTerminal(c.lines, 80);
    put_text(p.model, 1, 1, "TALMOREN");
    put_text(p.model, 3, 1, "WIND SPEED (MPH)? ");
    if (c.key_line) put_text(p.model, 25, 1, "1       2       3");
    p.frame(c.cursor_line, 19);
    EXPECT_EQ(p.painter.top(), c.top);
    EXPECT_TRUE(shows(p.term, p.model, c.lines, 80, c.top, 1));
    EXPECT_EQ(p.term.line, c.cursor_line - c.top + 1);
    if (c.key_line && c.top + c.lines - 1 == 25) {
      EXPECT_EQ(p.term.at(c.lines, 1).glyph, U'1');
    }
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

// The cursor is shaped only where its shape can be given back: by the
// DECSCUSR numbers of an entry with Ss and Se, by the Linux console's own
// sequence; a terminal whose entry has no reset keeps its own shape.
TEST(TerminalPainter, CursorShapes) {
  const struct {
    const char* term;
    CursorShape shape;
    const char* expect;
  } cases[] = {
      {"alacritty", CursorShape::underline, "decscusr4 "},
      {"alacritty", CursorShape::half_block, "decscusr2 "},
      {"tmux-256color", CursorShape::underline, "decscusr4 "},
      // xterm's reset forces a steady block: no shape is set there.
      {"xterm", CursorShape::underline, "default"},
      {"xterm-256color", CursorShape::half_block, "default"},
      {"linux", CursorShape::underline, "linux?2"},
      {"linux", CursorShape::half_block, "linux?4"},
      {"rxvt-unicode-256color", CursorShape::half_block, "default"},
      {"screen", CursorShape::half_block, "default"},
      {"no-such-terminal-here", CursorShape::half_block, "default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) +
                 (c.shape == CursorShape::underline ? " underline" : " half"));
    TerminalPainter painter(read_capabilities(c.term));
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
      {0x07, "\x1b[0m"},          // the terminal's own colours
      {0x1F, "\x1b[0;97;44m"},    // bright white on blue
      {0x70, "\x1b[0;30;47m"},    // black on light grey
      {0x4E, "\x1b[0;93;41m"},    // yellow on red
      {0x82, "\x1b[0;32;40;5m"},  // blinking green
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalPainter::attribute_sequence(static_cast<std::uint8_t>(c.attribute)), c.sgr);
  }
}

// The hand-back leaves the terminal as the user had it: the cursor in
// shape 0 where the entry's reset is that terminal's own default (never
// ESC [ 0 q elsewhere, a blinking block on several terminals), untouched
// where the entry has no reset or one that forces a shape (xterm's steady
// block).
TEST(TerminalPainter, EnterAndLeaveUndoEachOther) {
  const struct {
    const char* term;
    const char* shape_after;
    bool alternate, autowrap_switch, hide;
  } cases[] = {
      {"xterm", "default", true, true, true},
      {"alacritty", "decscusr0 ", true, true, true},
      {"linux", "linux?0", false, true, true},
      {"rxvt-unicode-256color", "default", true, true, true},
      {"screen", "default", true, false, true},
      {"vt100", "default", false, true, false},
      {"no-such-terminal-here", "default", true, true, true},
  };
  for (const auto& c : cases) {
    for (const bool alternate_screen : {true, false}) {
      SCOPED_TRACE(std::string(c.term) +
                   (alternate_screen ? ", alternate screen" : ", normal screen"));
      const TerminalPainter painter(read_capabilities(c.term));
      FakeTerminal term(25, 80);
      const std::string enter = painter.enter_sequence(alternate_screen);
      term.feed(enter);
      EXPECT_EQ(term.alternate, alternate_screen && c.alternate);
      EXPECT_EQ(term.autowrap, !c.autowrap_switch);
      EXPECT_EQ(term.cursor_visible, !c.hide);
      TerminalPainter frames = painter;
      std::string out;
      CellGrid model;
      frames.frame(model, 1, 1, CursorShape::half_block, out);
      frames.frame(model, 1, 1, CursorShape::underline, out);
      term.feed(out);
      const std::string leave = painter.leave_sequence(alternate_screen);
      term.feed(leave);
      EXPECT_FALSE(term.alternate);
      EXPECT_TRUE(term.autowrap);
      EXPECT_TRUE(term.cursor_visible);
      EXPECT_EQ(term.sgr, "\x1b[0m");
      EXPECT_EQ(term.shape, c.shape_after);
      if (std::string(c.shape_after) != "decscusr0 ") {
        EXPECT_EQ((enter + out + leave).find("\x1b[0 q"), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace talmoren
