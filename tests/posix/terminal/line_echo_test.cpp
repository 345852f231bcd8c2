#include "posix/terminal/line_echo.hpp"

#include <gtest/gtest.h>

#include <string>

#include "screen/cell_grid.hpp"

namespace talmoren {
namespace {

void put_text(CellGrid& model, int line, int column, const std::string& text) {
  for (char ch : text) model.set(line, column++, Cell{static_cast<std::uint8_t>(ch), 7});
}

// The echo of one answer after a prompt that ends at column 44 of line 3:
// each step's exact bytes, relative moves only.
TEST(LineEcho, AnAnswersEchoAndEditingByRelativeMoves) {
  LineEcho echo;
  CellGrid model;
  std::string out;
  echo.frame(model, 3, 45, CursorShape::hidden, out);
  EXPECT_EQ(out, "") << "nothing before the mark is shown";
  EXPECT_FALSE(echo.anchored());
  echo.frame(model, 3, 45, CursorShape::underline, out);
  EXPECT_EQ(out, "") << "anchoring sends nothing";
  EXPECT_TRUE(echo.anchored());
  const struct {
    const char* name;
    void (*change)(CellGrid&);
    int line, column;
    std::string bytes;
  } steps[] = {
      {"typed 123", [](CellGrid& m) { put_text(m, 3, 45, "123"); }, 3, 48, "123"},
      {"Home", [](CellGrid&) {}, 3, 45, "\b\b\b"},
      {"X over the 1", [](CellGrid& m) { put_text(m, 3, 45, "X"); }, 3, 46, "X"},
      {"End", [](CellGrid&) {}, 3, 48, "\x1b[2C"},
      {"Backspace", [](CellGrid& m) { put_text(m, 3, 47, " "); }, 3, 47, "\b \b"},
      {"to the next line", [](CellGrid& m) { put_text(m, 4, 1, "Z"); }, 4, 2, "\n\rZ"},
      {"back up", [](CellGrid&) {}, 3, 46, "\x1b[A\x1b[44C"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    out.clear();
    s.change(model);
    echo.frame(model, s.line, s.column, CursorShape::underline, out);
    EXPECT_EQ(out, s.bytes);
    EXPECT_EQ(out.find('H'), std::string::npos) << "no absolute position";
  }
  // Before the dialogue's text: back to the anchor, the echo erased.
  out.clear();
  echo.release(out);
  EXPECT_EQ(out, "\b\x1b[J");
  EXPECT_FALSE(echo.anchored());
  // Changes until the next mark (a cleared screen) are not the echo's.
  out.clear();
  model.blank(1, 24, 7);
  echo.frame(model, 1, 1, CursorShape::hidden, out);
  EXPECT_EQ(out, "");
}

// A long answer past column 80 goes on from column 1 of the next line by a
// carriage return, whatever the terminal's width does with column 81; a
// scroll of the grid moves the anchor up with it.
TEST(LineEcho, PastColumnEightyAndAScroll) {
  LineEcho echo;
  CellGrid model;
  std::string out;
  echo.frame(model, 24, 79, CursorShape::underline, out);
  put_text(model, 24, 79, "ab");
  echo.frame(model, 24, 81, CursorShape::hidden, out);
  EXPECT_EQ(out, "ab");
  out.clear();
  model.scroll_up(1, 24, 7);
  put_text(model, 24, 1, "c");
  echo.frame(model, 24, 2, CursorShape::underline, out);
  EXPECT_EQ(out, "\n\rc");
  out.clear();
  echo.release(out);
  EXPECT_EQ(out, "\x1b[A\x1b[77C\x1b[J") << "the anchor, one line up after the scroll";
}

// Once a character went to column 80 the terminal's column is not known (a
// terminal holds its cursor on column 80 or has wrapped it), so the next
// move counts from a carriage return, never from steps back or forth; after
// that the column is known again and moves are relative.
TEST(LineEcho, AfterColumnEightyTheColumnCountsFromTheLineStart) {
  LineEcho echo;
  CellGrid model;
  std::string out;
  echo.frame(model, 10, 78, CursorShape::underline, out);
  const struct {
    const char* name;
    void (*change)(CellGrid&);
    int line, column;
    CursorShape shape;
    std::string bytes;
  } steps[] = {
      {"typed to column 80", [](CellGrid& m) { put_text(m, 10, 78, "abc"); }, 10, 81,
       CursorShape::hidden, "abc"},
      {"Left to column 80", [](CellGrid&) {}, 10, 80, CursorShape::underline, "\r\x1b[79C"},
      {"Left again, the column known", [](CellGrid&) {}, 10, 79, CursorShape::underline, "\b"},
      {"Backspace over column 80, then the mark on it",
       [](CellGrid& m) { put_text(m, 10, 80, " "); }, 10, 80, CursorShape::underline,
       "\x1b[C \r\x1b[79C"},
      {"on to the next line", [](CellGrid& m) { put_text(m, 11, 1, "d"); }, 11, 2,
       CursorShape::underline, "\n\rd"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    out.clear();
    s.change(model);
    echo.frame(model, s.line, s.column, s.shape, out);
    EXPECT_EQ(out, s.bytes);
  }
}

}  // namespace
}  // namespace talmoren
