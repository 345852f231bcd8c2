// The line editor: the actions of the key table, the insert flag, the
// 255-byte limit with the pending block, the echo on the screen and the
// cursor mark, and the break.
#include <string>
#include <vector>

#include "case_names.hpp"
#include "input/editor_fixture.hpp"

namespace talmoren::testing {
namespace {

using namespace key;

class LineEditorTest : public ConsoleTest {
 protected:
  void SetUp() override { start(); }
};

struct EditCase {
  const char* name;
  std::vector<Keys> keys;  // Enter is added
  std::string text;
  std::size_t cursor;  // cursor index when Enter was pressed
  int bells;
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

class EditActions : public LineEditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditActions, GiveTextCursorAndSignal) {
  const EditCase& c = GetParam();
  type_slowly(c.keys);
  type_slowly({enter});
  EXPECT_EQ(edit(), c.text);
  EXPECT_EQ(editor_cursor, c.cursor);
  EXPECT_EQ(bells(), c.bells);
  // Whatever happened, the screen shows the text from column 1.
  EXPECT_EQ(console.line_text(1).substr(0, c.text.size()), c.text);
  EXPECT_EQ(console.line_text(1).substr(c.text.size()), std::string(80 - c.text.size(), ' '));
}

const EditCase edit_cases[] = {
    {"overwrite at home", {"123", home, "X"}, "X23", 1, 0},
    {"insert at home", {"123", home, ins, "X"}, "X123", 1, 0},
    {"home turns insert off", {"123", ins, home, "X"}, "X23", 1, 0},
    {"Ctrl-R is Ins", {"123", home, ctrl('R'), "X"}, "X123", 1, 0},
    {"Ctrl-J turns insert off", {"123", home, ins, ctrl('J'), "X"}, "X23", 1, 0},
    {"overwrite runs past the end", {"123", left, "XYZ"}, "12XYZ", 5, 0},
    {"insert in the middle", {"1234", left, left, ins, "ab"}, "12ab34", 4, 0},
    {"backspace at the end", {"ABC", backspace}, "AB", 2, 0},
    {"backspace in the middle", {"ABC", left, backspace}, "AC", 1, 0},
    {"backspace at index 0 deletes under", {"ABC", home, backspace}, "BC", 0, 0},
    {"backspace on empty", {backspace}, "", 0, 0},
    {"Ctrl-H is backspace", {"AB", ctrl('H')}, "A", 1, 0},
    {"Del at the end does nothing", {"ABC", del}, "ABC", 3, 0},
    {"Del under the cursor", {"ABC", home, del}, "BC", 0, 0},
    {"Del keeps insert on", {"ABC", home, ins, del, "X"}, "XBC", 1, 0},
    {"Right at the end types a blank", {"ABC", right}, "ABC ", 4, 0},
    {"Right inside moves", {"ABC", home, right, "X"}, "AXC", 2, 0},
    {"Ctrl-\\ is Right", {"AB", home, ctrl('\\'), "X"}, "AX", 2, 0},
    {"Left at 0 stays", {"AB", home, left, "X"}, "XB", 1, 0},
    {"Ctrl-] is Left", {"AB", ctrl(']'), "X"}, "AX", 2, 0},
    {"End", {"ABC", home, end, "X"}, "ABCX", 4, 0},
    {"Ctrl-N is End, Ctrl-K is Home", {"ABC", ctrl('K'), "1", ctrl('N'), "2"}, "1BC2", 4, 0},
    {"Tab at index 5 types three blanks", {"ABCDE", tab}, "ABCDE   ", 8, 0},
    {"Tab at index 0 types eight", {tab, "x"}, "        x", 9, 0},
    {"Tab stops from the answer's start", {"ABCDEFGH", tab}, "ABCDEFGH        ", 16, 0},
    {"Tab in insert mode", {"AB", home, ins, tab}, "        AB", 8, 0},
    {"Tab in overwrite mode", {"ABCDEFGHIJ", home, tab}, "        IJ", 8, 0},
    {"Esc erases the line", {"ABC", esc}, "", 0, 0},
    // Glyphs typed as text are characters, whatever their codes; the same
    // codes as control keys keep their actions.
    {"glyphs of the editing codes are typed",
     {"A", glyph(21), glyph(13), glyph(27), glyph(8), glyph(28), glyph(29), glyph(11), glyph(14)},
     "A\x15\x0d\x1b\x08\x1c\x1d\x0b\x0e",
     9,
     0},
    {"glyphs of the break, bell and key-line codes are typed",
     {glyph(3), glyph(7), glyph(20), glyph(2), glyph(5), glyph(18), glyph(10), glyph(127)},
     "\x03\x07\x14\x02\x05\x12\x0a\x7f",
     8,
     0},
    {"a typed section sign, then Ctrl-U erases",
     {"12", glyph(21), ctrl('U'), glyph(21)},
     "\x15",
     1,
     0},
    {"a typed note, then Enter ends",
     {"1", glyph(13), "2"},
     "1\x0d"
     "2",
     3,
     0},
    {"glyphs inserted before the text",
     {"AB", home, ins, glyph(8), glyph(9)},
     "\x08\x09"
     "AB",
     2,
     0},
    {"Ctrl-U erases the line", {"ABC", ctrl('U'), "d"}, "d", 1, 0},
    {"Ctrl-End erases to the end", {"ABCDE", left, left, ctrl_end}, "ABC", 3, 0},
    {"Ctrl-E erases to the end", {"ABCDE", home, ctrl('E')}, "", 0, 0},
    {"word left from the end", {"ab, cd ef", ctrl_left}, "ab, cd ef", 7, 0},
    {"word left twice", {"ab, cd ef", ctrl_left, ctrl_left}, "ab, cd ef", 4, 0},
    {"word left over trailing separators", {"ab, cd  ", ctrl('B')}, "ab, cd  ", 4, 0},
    {"word left to 0", {"ab, cd", ctrl_left, ctrl_left, ctrl_left}, "ab, cd", 0, 0},
    {"word left inside a word", {"abc", left, ctrl_left}, "abc", 0, 0},
    {"word right from home", {"ab, cd ef", home, ctrl_right}, "ab, cd ef", 4, 0},
    {"word right twice", {"ab, cd ef", home, ctrl('F'), ctrl('F')}, "ab, cd ef", 7, 0},
    {"word right to the end", {"ab, cd!", home, ctrl_right, ctrl_right}, "ab, cd!", 7, 0},
    {"word right from a separator", {"a--b", home, right, ctrl_right}, "a--b", 3, 0},
    {"letters and digits only form words", {"x_1~2", ctrl_left}, "x_1~2", 4, 0},
    {"Ctrl-A, Ctrl-D, Ctrl-O and Ctrl-Z are stored",
     {ctrl('A'), ctrl('D'), ctrl('O'), ctrl('Z')},
     "\x01\x04\x0f\x1a",
     4,
     0},
    {"253 is dropped without a signal", {"A", KeyCode{253, 0}, "B"}, "AB", 2, 0},
    {"high characters are typed", {KeyCode{128, 0}, KeyCode{255, 0}}, "\x80\xff", 2, 0},
    {"F1 does nothing", {"A", f1}, "A", 1, 0},
    {"Up beeps", {"A", up}, "A", 1, 1},
    {"PgUp beeps", {"A", pg_up}, "A", 1, 1},
};
INSTANTIATE_TEST_SUITE_P(KeyTable, EditActions, ::testing::ValuesIn(edit_cases),
                         [](const ::testing::TestParamInfo<EditCase>& case_info) {
                           return words_case_name(case_info.param.name);
                         });

// Keys that leave the text alone: beeping ones and silent ones, with the
// edges of every range of the key table.
TEST_F(LineEditorTest, SilentAndBeepingKeys) {
  const std::vector<KeyCode> beeping = {
      {7, 0},  {12, 0}, {30, 0}, {31, 0},  {0, 72},  {0, 80},  {0, 119}, {0, 118}, {0, 16},
      {0, 25}, {0, 30}, {0, 38}, {0, 44},  {0, 50},  {0, 135}, {0, 140}, {0, 3},   {0, 15},
      {0, 73}, {0, 81}, {0, 84}, {0, 113}, {0, 114}, {0, 120}, {0, 131}, {0, 132},
  };
  const std::vector<KeyCode> silent = {
      {0, 59}, {0, 68},  {0, 133}, {0, 134}, {0, 1},   {0, 2},  {0, 26},
      {0, 29}, {0, 39},  {0, 43},  {0, 51},  {0, 58},  {0, 74}, {0, 76},
      {0, 78}, {0, 141}, {0, 200}, {0, 255}, {253, 0},
  };
  for (const auto* set : {&beeping, &silent}) {
    for (const KeyCode& k : *set) {
      SCOPED_TRACE(::testing::Message() << "ch " << int(k.ch) << " scan " << int(k.scan));
      const int before = bells();
      steps.clear();
      type_slowly({"AB", left, ins, k, enter});
      EXPECT_EQ(edit(), "AB");
      EXPECT_EQ(editor_cursor, 1U);
      EXPECT_EQ(bells() - before, set == &beeping ? 1 : 0);
      screen->clear_screen();
    }
  }
}

// Which actions turn the insert flag off, seen through the next typed X.
TEST_F(LineEditorTest, InsertFlagOffOrKept) {
  struct FlagCase {
    const char* name;
    KeyCode key;
    std::string text;  // after "ABCD", Left, Left, Ins, key, "X"
  };
  const FlagCase cases[] = {
      {"Left turns it off", left, "AXCD"},
      {"Right turns it off", right, "ABCX"},
      {"Home turns it off", home, "XBCD"},
      {"End turns it off", end, "ABCDX"},
      {"word left turns it off", ctrl_left, "XBCD"},
      {"word right turns it off", ctrl_right, "ABCDX"},
      {"Ctrl-J turns it off", ctrl('J'), "ABXD"},
      {"erase to the end turns it off", ctrl_end, "ABX"},
      {"Esc turns it off", esc, "X"},
      {"Backspace keeps it", backspace, "AXCD"},
      {"Del keeps it", del, "ABXD"},
      {"Tab keeps it", tab, "AB      XCD"},
      {"Ctrl-T keeps it", ctrl_t, "ABXCD"},
      {"F1 keeps it", f1, "ABXCD"},
      {"Up keeps it", up, "ABXCD"},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    steps.clear();
    type_slowly({"ABCD", left, left, ins, c.key, "X", enter});
    EXPECT_EQ(edit(), c.text);
    screen->clear_screen();
  }
}

TEST_F(LineEditorTest, TheLineHolds255Bytes) {
  const std::string full(255, 'a');
  struct LimitCase {
    const char* name;
    std::vector<Keys> keys;
    std::string text;
    int bells;
  };
  const LimitCase cases[] = {
      {"255 accepted", {full}, full, 0},
      {"the 256th beeps", {full, "b"}, full, 1},
      {"insert at a full line beeps", {full, home, ins, "b"}, full, 1},
      {"overwrite at a full line is fine", {full, home, "b"}, "b" + full.substr(1), 0},
      {"Right at the end of a full line beeps", {full, right}, full, 1},
      {"Tab passing 255 is refused whole", {std::string(250, 'a'), tab}, std::string(250, 'a'), 1},
      {"Tab at 247 types one blank", {std::string(247, 'a'), tab}, std::string(247, 'a') + " ", 0},
      {"Tab at 248 would give 256", {std::string(248, 'a'), tab}, std::string(248, 'a'), 1},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    steps.clear();
    const int before = bells();
    type_slowly(c.keys);
    type_slowly({enter});
    EXPECT_EQ(edit(), c.text);
    EXPECT_EQ(bells() - before, c.bells);
    screen->clear_screen();
  }
}

TEST_F(LineEditorTest, BurstIsRefusedWholeWithOneBeep) {
  type_slowly({std::string(250, 'a')});
  burst({"bcdefghijk"});  // 10 waiting together: 260 would pass 255
  burst({"12345"});       // 5 fit exactly
  type_slowly({enter});
  EXPECT_EQ(edit(), std::string(250, 'a') + "12345");
  EXPECT_EQ(bells(), 1);
}

TEST_F(LineEditorTest, BurstsActInTheOrderPressed) {
  // Characters, then keys that act on them, all waiting at once: the typed
  // block goes in before each other key.
  burst({"hello", home, "J", end, backspace, "y", home, ins, "x", enter});
  EXPECT_EQ(edit(), "xJelly");
  EXPECT_EQ(console.line_text(1).substr(0, 7), "xJelly ");
}

TEST_F(LineEditorTest, LongBurstGoesInSixteenAtATime) {
  // 40 characters, all waiting: the block is put in at 16 and 32, and the
  // rest when no key waits any more.
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  burst({text, enter});
  EXPECT_EQ(edit(), text);
  EXPECT_EQ(line(1), text);
  // 256 characters waiting: fifteen blocks of 16 go in.
  screen->clear_screen();
  burst({std::string(250, 'q'), std::string(6, 'r'), enter});
  // The 16th block would make 256: refused whole.
  EXPECT_EQ(edit(), std::string(240, 'q'));
  EXPECT_EQ(bells(), 1);
}

TEST_F(LineEditorTest, EchoBlanksStaleCellsAndShowsControlGlyphs) {
  type_slowly({"HELLO", backspace, backspace});
  type_slowly({ctrl('A')});
  type_slowly({enter});
  EXPECT_EQ(edit(), "HEL\x01");
  EXPECT_EQ(console.line_text(1).substr(0, 6), "HEL\x01  ");
  // Esc clears text and cells.
  screen->clear_screen();
  type_slowly({"ABCDEFGHIJ", esc, enter});
  EXPECT_EQ(edit(), "");
  EXPECT_EQ(line(1), "");
}

TEST_F(LineEditorTest, EchoWritesOnlyChangedCells) {
  type_slowly({std::string(60, 'z'), "!", left, backspace, home, "Z", enter});
  EXPECT_EQ(edit(), std::string("Z") + std::string(58, 'z') + "!");
  // Waits 0..60 before and after the z's; then one wait after each key.
  ASSERT_EQ(waits.size(), 66U);
  auto written = [&](std::size_t after) {
    return waits[after].cells_written - waits[after - 1].cells_written;
  };
  EXPECT_EQ(waits[60].cells_written - waits[0].cells_written, 60);
  EXPECT_EQ(written(61), 1);  // "!"
  EXPECT_EQ(written(62), 0);  // Left
  EXPECT_EQ(written(63), 2);  // Backspace: "!" moves left, its old cell blanked
  EXPECT_EQ(written(64), 0);  // Home
  EXPECT_EQ(written(65), 1);  // "Z" over the first z
  EXPECT_EQ(line(1), std::string("Z") + std::string(58, 'z') + "!");
}

TEST_F(LineEditorTest, MarkShowsTheModeWhileWaitingAndHidesAfter) {
  type_slowly({"ab", ins, "c", enter});
  EXPECT_EQ(edit(), "abc");
  // Waits: at the start, after a, after b, after Ins, after c.
  ASSERT_EQ(waits.size(), 5U);
  EXPECT_EQ(waits[0].shape, CursorShape::underline);
  EXPECT_EQ(waits[0].column, 1);
  EXPECT_EQ(waits[2].column, 3);
  EXPECT_EQ(waits[2].shape, CursorShape::underline);
  EXPECT_EQ(waits[3].shape, CursorShape::half_block);
  EXPECT_EQ(waits[4].shape, CursorShape::half_block);
  EXPECT_EQ(waits[4].column, 4);
  EXPECT_EQ(console.shape(), CursorShape::hidden);
}

TEST_F(LineEditorTest, MarkNeverRestsAtColumn81) {
  screen->write_text(std::string(70, '-'));
  type_slowly({"0123456789", left, right, enter});
  EXPECT_EQ(edit(), "0123456789");
  // After the 10th character the mark stands at column 1 of line 2; Left
  // takes it back to column 80 of line 1.
  ASSERT_EQ(waits.size(), 13U);
  EXPECT_EQ(waits[10].line, 2);
  EXPECT_EQ(waits[10].column, 1);
  EXPECT_EQ(waits[11].line, 1);
  EXPECT_EQ(waits[11].column, 80);
  EXPECT_EQ(waits[12].line, 2);
  EXPECT_EQ(waits[12].column, 1);
  // Enter there: the line end starts from line 2.
  EXPECT_EQ(screen->line(), 2);
  EXPECT_EQ(screen->column(), 1);
}

TEST_F(LineEditorTest, EchoWrapsAndScrollsFromLine24) {
  console.put_cell(25, 1, 'K', normal_attribute);
  for (int l = 1; l < 24; ++l) screen->end_line();
  screen->write_text("L24" + std::string(66, '.'));  // column 70 of line 24
  type_slowly({std::string(20, 'w'), home, enter});
  EXPECT_EQ(edit(), std::string(20, 'w'));
  EXPECT_EQ(line(23), "L24" + std::string(66, '.') + std::string(11, 'w'));
  EXPECT_EQ(line(24), std::string(9, 'w'));
  EXPECT_EQ(line(25), "K");
  // Home put the cursor back on line 23, where the line end starts.
  EXPECT_EQ(screen->line(), 23);
  EXPECT_EQ(screen->column(), 70);
}

TEST_F(LineEditorTest, TextEndingAtColumn80OfLine24ScrollsForTheMark) {
  for (int l = 1; l < 24; ++l) screen->end_line();
  screen->write_text(std::string(75, '.'));
  type_slowly({"12345", enter});
  EXPECT_EQ(edit(), "12345");
  EXPECT_EQ(line(23), std::string(75, '.') + "12345");
  EXPECT_EQ(line(24), "");
  EXPECT_EQ(waits.back().line, 24);
  EXPECT_EQ(waits.back().column, 1);
  EXPECT_EQ(screen->line(), 24);
  EXPECT_EQ(screen->column(), 1);
}

// A typed block that a cursor key follows in the same burst is echoed
// before the key acts: when the block ends the text at column 80 of line 24,
// that echo shows the cursor at column 1 of the next line, with a scroll.
TEST_F(LineEditorTest, BlockEndingAtColumn80OfLine24ScrollsBeforeTheNextKeyActs) {
  for (int l = 1; l < 23; ++l) screen->end_line();
  screen->write_text("L23");
  screen->end_line();
  screen->write_text(std::string(75, '.'));
  burst({"12345", left, del});
  type_slowly({enter});
  EXPECT_EQ(edit(), "1234");
  EXPECT_EQ(line(22), "L23");
  EXPECT_EQ(line(23), std::string(75, '.') + "1234");
  EXPECT_EQ(line(24), "");
  // Left took the cursor back to column 80 of the line that now holds the
  // text, and Del shortened the text to end there: the line end starts
  // there, and nothing else scrolls.
  EXPECT_EQ(screen->line(), 23);
  EXPECT_EQ(screen->column(), 80);
}

TEST_F(LineEditorTest, BurstOfBlocksAndCursorKeysScrollsWhereABlockReachesColumn81) {
  for (int l = 1; l < 23; ++l) screen->end_line();
  screen->write_text("L23");
  screen->end_line();
  const std::string prompt = "WIND SPEED (MPH).........................>? ";
  screen->write_unfitted(prompt);
  ASSERT_EQ(screen->column(), 45);
  type_slowly({"0       V(b9fv.E)Sw\\ .}", left});
  // One write: after 7238535 the text reaches column 80 with the cursor at
  // its end, so its echo scrolls once before Ctrl-Left acts.
  burst({"67", ctrl_end, "7-7", ctrl_left, "4477", left, "7238535", ctrl_left, "8", backspace});
  type_slowly({enter});
  const std::string text = "0       V(b9fv.E)Sw\\ .677-477238535";
  EXPECT_EQ(edit(), text);
  EXPECT_EQ(editor_cursor, 26U);
  EXPECT_EQ(line(22), "L23");
  EXPECT_EQ(line(23), prompt + text);
  EXPECT_EQ(line(24), "");
  EXPECT_EQ(screen->line(), 23);
  EXPECT_EQ(screen->column(), 45 + 26);
}

TEST_F(LineEditorTest, PromptEndingAtColumn80StartsTheAnswerOnTheNextLine) {
  screen->write_unfitted(std::string(78, 'p') + "? ");
  ASSERT_EQ(screen->column(), 81);
  type_slowly({"ab", enter});
  EXPECT_EQ(edit(), "ab");
  EXPECT_EQ(console.line_text(1), std::string(78, 'p') + "? ");
  EXPECT_EQ(line(2), "ab");
  EXPECT_EQ(waits.front().line, 2);
  EXPECT_EQ(waits.front().column, 1);
}

class BreakTest : public LineEditorTest {};

TEST_F(BreakTest, BreakKeysEndTheProgramAtTheEndOfTheText) {
  struct BreakCase {
    const char* name;
    std::vector<Keys> typed;  // one at a time
    KeyCode brk;              // in a burst with keys that must be discarded
    int line;                 // where the console cursor stands for the report
    int column;
  };
  const BreakCase cases[] = {
      {"Ctrl-C after 12", {"12"}, ctrl_c, 1, 5},
      {"Ctrl-Break after 12", {"12"}, ctrl_break, 1, 5},
      {"cursor moved back first", {"1234", home}, ctrl_c, 1, 5},
      {"nothing typed", {}, ctrl_c, 1, 3},
      {"text ending at column 80", {std::string(80, 'f'), home}, ctrl_c, 2, 1},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    screen->clear_screen();
    steps.clear();
    type_slowly(c.typed);
    burst({"xy", c.brk, "more", enter});  // the typed xy goes in first
    const auto end = ending([&] { edit(); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, EndCalled::brk);
    EXPECT_EQ(console.cursor_line(), c.line);
    EXPECT_EQ(console.cursor_column(), c.column);
    EXPECT_EQ(console.shape(), CursorShape::hidden);
    EXPECT_EQ(console.keys_left(), 0U);
  }
}

TEST_F(BreakTest, RedirectedOutputGetsTheTypedTextFirst) {
  console.set_stream_console(Stream::output, false);
  start();
  type_slowly({"12", ctrl_c});
  screen->write_unfitted("Q? ");
  const auto end = ending([&] { edit(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind, EndCalled::brk);
  EXPECT_EQ(console.output_bytes(), "Q? 12");
}

}  // namespace
}  // namespace talmoren::testing
