#include "windows/console/console_frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talmoren::windows {
namespace {

void write(CellGrid& grid, int line, int column, const std::string& text, std::uint8_t attr = 7) {
  for (char c : text) grid.set(line, column++, Cell{static_cast<std::uint8_t>(c), attr});
}

std::string ascii(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

TEST(WindowsConsoleFrame, AClearedConsoleGetsTheLinesThatAreNotBlank) {
  CellGrid model;
  ConsoleFrame frame;
  write(model, 1, 1, "WIND SPEED");
  write(model, 25, 78, "\x01\xcd\xb0");  // smiley, double line, light shade
  const std::vector<CellRun> runs = frame.changes(model);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].line, 1);
  EXPECT_EQ(runs[0].first_column, 1);
  EXPECT_EQ(runs[0].glyphs, u"WIND SPEED");
  EXPECT_EQ(runs[1].line, 25);
  EXPECT_EQ(runs[1].first_column, 78);
  // The code page 437 glyphs as UTF-16, whatever the console's code page.
  EXPECT_EQ(runs[1].glyphs, u"\u263a\u2550\u2591");
  EXPECT_EQ(runs[1].attributes, (std::vector<std::uint8_t>{7, 7, 7}));
  EXPECT_FALSE(model.changed());
  EXPECT_TRUE(frame.changes(model).empty());
}

TEST(WindowsConsoleFrame, OnlyTheCellsThatDifferAreWritten) {
  CellGrid model;
  ConsoleFrame frame;
  write(model, 3, 1, "HEIGHT OF TOWER (FT.)....>? 50");
  frame.changes(model);
  write(model, 3, 29, "5");        // the same character again: nothing
  write(model, 3, 30, "0", 0x70);  // the same character in another attribute
  write(model, 3, 32, "7");
  const std::vector<CellRun> runs = frame.changes(model);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].line, 3);
  EXPECT_EQ(runs[0].first_column, 30);
  EXPECT_EQ(runs[0].glyphs, u"0 7");
  EXPECT_EQ(runs[0].attributes, (std::vector<std::uint8_t>{0x70, 7, 7}));
}

TEST(WindowsConsoleFrame, AScrollRewritesTheLinesThatMovedAndNeverLine25) {
  CellGrid model;
  ConsoleFrame frame;
  write(model, 1, 1, "A");
  write(model, 2, 1, "B");
  write(model, 24, 1, "C");
  write(model, 25, 1, "1       2");
  frame.changes(model);
  model.scroll_up(1, scroll_last_line, normal_attribute);
  std::string lines;
  for (const CellRun& run : frame.changes(model)) {
    lines += std::to_string(run.line) + ":" + ascii(run.glyphs) + " ";
  }
  // Line 1 shows B, line 23 C, line 24 is blank; the blank lines between
  // stay as they were and line 25 is not touched.
  EXPECT_EQ(lines, "1:B 2:  23:C 24:  ");
}

TEST(WindowsConsoleFrame, AfterForgetEverythingIsWrittenAgain) {
  CellGrid model;
  ConsoleFrame frame;
  write(model, 12, 40, "X");
  frame.changes(model);
  frame.forget();
  model.mark_all_changed();
  const std::vector<CellRun> runs = frame.changes(model);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].line, 12);
  EXPECT_EQ(runs[0].first_column, 40);
}

TEST(WindowsConsoleFrame, AttributesAsControlSequences) {
  struct Case {
    std::uint8_t attribute;
    const char* sequence;
  };
  const Case cases[] = {
      {0x07, "\x1b[0m"},          // the console's own colours
      {0x70, "\x1b[0;30;47m"},    // black on light grey
      {0x1F, "\x1b[0;97;44m"},    // bright white on blue
      {0x8C, "\x1b[0;91;40;5m"},  // blinking bright red on black
      {0x26, "\x1b[0;33;42m"},    // brown on green
      {0x43, "\x1b[0;36;41m"},    // cyan on red
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii(attribute_sequence(c.attribute)), c.sequence) << int{c.attribute};
  }
}

TEST(WindowsConsoleFrame, ARunAsTextSetsTheColoursWhereTheyChange) {
  const CellRun plain{5, 1, u"A\u2550", {7, 7}};
  EXPECT_EQ(run_text(plain), u"\x1b[0mA\u2550");
  const CellRun mixed{5, 1, u"ABC", {7, 0x70, 0x70}};
  EXPECT_EQ(ascii(run_text(mixed)), "\x1b[0mA\x1b[0;30;47mBC\x1b[0m");
}

}  // namespace
}  // namespace talmoren::windows
