// The screen channel: the fit rule, the column-81 state, the line end,
// scrolling, clear_screen with the key line, and redirected output.
#include <string>

#include "input/editor_fixture.hpp"

namespace talmoren::testing {
namespace {

class ScreenTest : public ConsoleTest {
 protected:
  void SetUp() override { start(); }
  Screen& s() { return *screen; }
};

// An item written after `used` characters of x on line 1.
struct FitCase {
  // Names the case in the trace, so a failure in the shared loop can be told apart.
  const char* name;
  int used;
  bool number;  // the item is the number 1234.6 (8 characters with its blanks)
  std::string text;
  int line;  // where the cursor stands after the item
  int column;
  int item_line;  // where the item's first character went
  int item_column;
};

TEST_F(ScreenTest, FitRulePlacesWholeItems) {
  const FitCase cases[] = {
      {"number does not fit in 7", 73, true, "", 2, 9, 2, 1},
      {"number ends at column 80", 72, true, "", 1, 81, 1, 73},
      {"text fills the line exactly", 70, false, "0123456789", 1, 81, 1, 71},
      {"text one too long", 71, false, "0123456789", 2, 11, 2, 1},
      {"long text at column 1 has no line end", 0, false, std::string(100, 'L'), 2, 21, 1, 1},
      {"empty text at column 81", 80, false, "", 1, 81, 0, 0},
      {"one character at column 81 goes on", 80, false, "Z", 2, 2, 2, 1},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    s().clear_screen();
    s().write_text(std::string(static_cast<std::size_t>(c.used), 'x'));
    if (c.number) {
      s().write_number(1234.6F);
    } else {
      s().write_text(c.text);
    }
    EXPECT_EQ(s().line(), c.line);
    EXPECT_EQ(s().column(), c.column);
    if (c.item_line > 0) {
      // A positive number begins with a blank in the place of its sign, so its first digit is
      // looked for one column further on.
      const std::uint8_t first = c.number ? ' ' : static_cast<std::uint8_t>(c.text[0]);
      EXPECT_EQ(cell(c.item_line, c.item_column), first);
      if (c.number) {
        EXPECT_EQ(cell(c.item_line, c.item_column + 1), '1');
      }
    }
    // Nothing but the x's stays on line 1 when the item moved.
    if (c.item_line == 2) {
      EXPECT_EQ(line(1), std::string(static_cast<std::size_t>(c.used), 'x'));
    }
  }
}

// The minus sign takes the place of the leading blank. A, the five characters of -3.25, one blank
// and B make 8, which leaves the cursor on column 9.
TEST_F(ScreenTest, NumberItemIsNumberTextAndOneBlank) {
  s().clear_screen();
  s().write_text("A");
  s().write_number(-3.25F);
  s().write_text("B");
  EXPECT_EQ(line(1), "A-3.25 B");
  EXPECT_EQ(s().column(), 9);
}

// Filling column 80 does not move to the next line yet: the column becomes 81 and the move waits
// for the next character or line end. This keeps a full line followed by end_line from leaving an
// empty line behind it.
TEST_F(ScreenTest, ColumnEightyOneAndTheLineEnd) {
  s().clear_screen();
  s().write_text(std::string(80, 'a'));
  EXPECT_EQ(s().line(), 1);
  EXPECT_EQ(s().column(), 81);
  // The console's cursor shows on column 80.
  EXPECT_EQ(console.cursor_line(), 1);
  EXPECT_EQ(console.cursor_column(), 80);
  s().end_line();
  EXPECT_EQ(s().line(), 2);  // one line end, no empty line
  EXPECT_EQ(s().column(), 1);
  s().write_text("b");
  EXPECT_EQ(cell(2, 1), 'b');
  // An end_line alone moves one line; an empty item does nothing.
  s().write_text("");
  EXPECT_EQ(s().column(), 2);
  s().end_line();
  s().end_line();
  EXPECT_EQ(s().line(), 4);
  EXPECT_EQ(line(3), "");
}

TEST_F(ScreenTest, LineEndOnLine24ScrollsAndKeepsLine25) {
  s().clear_screen();
  console.put_cell(25, 1, 'K', normal_attribute);  // something of the console's own
  for (int l = 1; l <= 24; ++l) {
    s().write_text("L" + std::to_string(l));
    if (l < 24) s().end_line();
  }
  EXPECT_EQ(line(24), "L24");
  s().end_line();
  EXPECT_EQ(s().line(), 24);
  EXPECT_EQ(s().column(), 1);
  EXPECT_EQ(line(1), "L2");
  EXPECT_EQ(line(23), "L24");
  EXPECT_EQ(line(24), "");
  EXPECT_EQ(line(25), "K");
  // Wrapping past column 80 on line 24 scrolls the same way.
  s().write_text(std::string(81, 'w'));
  EXPECT_EQ(line(23), std::string(80, 'w'));
  EXPECT_EQ(line(24), "w");
  EXPECT_EQ(line(22), "L24");
  EXPECT_EQ(line(25), "K");
}

TEST_F(ScreenTest, ClearScreenWithAndWithoutTheKeyLine) {
  const std::string key_line =
      "1       2       3       4       5       6       7       8       9       10      ";
  ASSERT_EQ(key_line.size(), 80U);
  for (int l = 1; l <= 25; ++l) console.put_cell(l, 5, '#', 0x70);
  s().write_text("junk");
  s().toggle_key_line();
  s().clear_screen();
  for (int l = 1; l <= 24; ++l) EXPECT_EQ(line(l), "") << "line " << l;
  // Compared with line_text, which keeps trailing blanks, so the full width of 80 columns is
  // checked and not just the labels.
  EXPECT_EQ(console.line_text(25), key_line);
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(console.grid().at(25, c).attribute, normal_attribute);
  EXPECT_EQ(console.grid().at(3, 5).attribute, normal_attribute);
  EXPECT_EQ(s().line(), 1);
  EXPECT_EQ(s().column(), 1);
  EXPECT_EQ(console.cursor_line(), 1);
  EXPECT_EQ(console.cursor_column(), 1);
  s().toggle_key_line();
  s().clear_screen();
  EXPECT_EQ(console.line_text(25), std::string(80, ' '));
}

// Each operation runs on the screen as the one before it left it, so the cursor is compared with
// the screen's own line and column and not with fixed numbers.
TEST_F(ScreenTest, EveryOperationLeavesTheMarkHiddenAndFlushes) {
  struct Op {
    const char* name;
    void (*run)(Screen&);
  };
  const Op ops[] = {
      {"write_text", [](Screen& x) { x.write_text("abc"); }},
      {"write_number", [](Screen& x) { x.write_number(5.0F); }},
      {"end_line", [](Screen& x) { x.end_line(); }},
      {"clear_screen", [](Screen& x) { x.clear_screen(); }},
      {"write_unfitted", [](Screen& x) { x.write_unfitted("? "); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    // Changes the mark and the cursor directly on the console, behind the screen's back. The
    // checks below then hold only if the operation itself hides the mark and puts the cursor back.
    console.cursor_shape(CursorShape::underline);
    console.set_cursor(20, 20);
    const int flushes = console.flushes();
    op.run(s());
    EXPECT_EQ(console.shape(), CursorShape::hidden);
    EXPECT_GT(console.flushes(), flushes);
    EXPECT_EQ(console.cursor_line(), s().line());
    // The screen's column can be 81 after a full line, while the console's cursor stays within 80.
    EXPECT_EQ(console.cursor_column(), std::min(s().column(), 80));
  }
}

TEST(ScreenStart, TakesTheConsoleCursor) {
  MemoryConsole console;
  // Set before the Screen is built, since that is where it takes its position from. The text fills
  // columns 5 and 6, so the column becomes 7.
  console.set_start_cursor(10, 5);
  Screen screen(console);
  screen.write_text("hi");
  EXPECT_EQ(console.trimmed_line(10), "    hi");
  EXPECT_EQ(screen.column(), 7);
}

TEST(ScreenStart, CursorOnLine25CountsAsLine24AndScrollsOnce) {
  MemoryConsole console;
  console.put_cell(24, 1, 'P', normal_attribute);
  console.put_cell(25, 1, 'Q', normal_attribute);
  console.set_start_cursor(25, 3);
  Screen screen(console);
  EXPECT_EQ(screen.line(), 24);
  screen.write_text("hi");
  EXPECT_EQ(console.trimmed_line(23), "P");
  EXPECT_EQ(console.trimmed_line(24), "  hi");
  EXPECT_EQ(console.trimmed_line(25), "Q");
  screen.end_line();  // the scroll came once only
  EXPECT_EQ(console.trimmed_line(22), "P");
}

class RedirectedScreenTest : public ConsoleTest {
 protected:
  void SetUp() override {
    // Must come before start(), so that the screen finds its output redirected from the beginning.
    console.set_stream_console(Stream::output, false);
    start();
  }
};

TEST_F(RedirectedScreenTest, PrintStatementsBecomeBytes) {
  screen->write_text("AB");
  screen->write_number(5.0F);
  screen->end_line();
  EXPECT_EQ(console.output_bytes(), std::string("AB 5 \r\n"));
  EXPECT_EQ(line(1), "");  // nothing on the screen
}

// With 73 characters used, the 8 of the number would end at 81, so a line end comes first and the
// counter restarts at 8. The text of 100 then starts on a fresh line, where no line end could make
// it fit, and goes out unbroken.
TEST_F(RedirectedScreenTest, ColumnCounterDrivesTheFitRuleWithoutWrap) {
  screen->write_text(std::string(73, 'x'));
  screen->write_number(1234.6F);
  EXPECT_EQ(console.output_bytes(), std::string(73, 'x') + "\r\n 1234.6 ");
  EXPECT_EQ(screen->used(), 8U);
  screen->end_line();
  const std::size_t before = console.output_bytes().size();
  screen->write_text(std::string(100, 'y'));  // no wrap at 81
  EXPECT_EQ(console.output_bytes().substr(before), std::string(100, 'y'));
  EXPECT_EQ(screen->used(), 100U);
}

// Without a wrap the counter can pass column 81; every item of one or more
// characters after that starts a new line.
TEST_F(RedirectedScreenTest, FitRuleOncePastTheWidth) {
  struct PastCase {
    const char* name;
    int used;
    bool number;  // the item is the number 5 (" 5 "), else the text "z"
    bool line_end;
  };
  const PastCase cases[] = {
      {"one left, one fits", 79, false, false},       {"full line", 80, false, true},
      {"one past the width", 81, false, true},        {"far past the width", 200, false, true},
      {"number far past the width", 120, true, true},
  };
  for (const PastCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the counter back to 0, so the x's themselves, even 200 of them, go out without a line
    // end and the counter equals `used`.
    screen->end_line();
    screen->write_text(std::string(static_cast<std::size_t>(c.used), 'x'));
    const std::size_t before = console.output_bytes().size();
    if (c.number) {
      screen->write_number(5.0F);
    } else {
      screen->write_text("z");
    }
    const std::string item = c.number ? " 5 " : "z";
    // With 79 used, z brings the counter to 80. With 120 used, the number goes out as a line end
    // and " 5 ", and the counter is 3.
    EXPECT_EQ(console.output_bytes().substr(before), (c.line_end ? "\r\n" : "") + item);
    EXPECT_EQ(screen->used(), c.line_end ? item.size() : static_cast<std::size_t>(c.used) + 1);
  }
  // An empty item never causes a line end.
  const std::size_t before = console.output_bytes().size();
  screen->write_text("");
  EXPECT_EQ(console.output_bytes().size(), before);
}

// Redirection affects the printed bytes only: clearing still works on the console's cells, key
// line included, and adds nothing to the output.
TEST_F(RedirectedScreenTest, ClearScreenBlanksTheConsoleAndWritesNothing) {
  console.put_cell(3, 3, 'z', normal_attribute);
  screen->toggle_key_line();
  screen->clear_screen();
  EXPECT_EQ(line(3), "");
  EXPECT_EQ(line(25).substr(0, 2), "1 ");
  EXPECT_EQ(console.output_bytes(), "");
}

}  // namespace
}  // namespace talmoren::testing
