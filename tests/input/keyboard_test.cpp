// Prompted input with its refusals, the key poll, the menu wait, the key
// line, and redirected standard input and output.
#include <ostream>
#include <string>
#include <vector>

#include "case_names.hpp"
#include "input/editor_fixture.hpp"

namespace talmoren::testing {
namespace {

using namespace key;

const std::string wind = "WIND SPEED (MPH).........................>";

std::string padded(const std::string& s) {
  return s + std::string(80 - s.size(), ' ');
}

class KeyboardTest : public ConsoleTest {
 protected:
  void SetUp() override { start(); }

  // Lines 1..n exactly as the cells show them.
  void expect_lines(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(console.line_text(static_cast<int>(i) + 1), padded(lines[i])) << "line " << i + 1;
    }
  }
};

TEST_F(KeyboardTest, PromptAnswerAndLineEnd) {
  ASSERT_EQ(wind.size(), 42U);
  type_slowly({"80", enter});
  EXPECT_EQ(keyboard->input_number(wind), 80.0F);
  EXPECT_EQ(cell(1, 43), '?');
  EXPECT_EQ(cell(1, 44), ' ');
  EXPECT_EQ(cell(1, 45), '8');
  EXPECT_EQ(waits.front().column, 45);  // the mark where the answer begins
  EXPECT_EQ(screen->line(), 2);
  EXPECT_EQ(screen->column(), 1);
  EXPECT_EQ(console.shape(), CursorShape::hidden);
}

struct RefusalCase {
  const char* answer;
  const char* message;  // "" when the refusal has none
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << quoted_input(c.answer);
}

class Refusals : public KeyboardTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, ShowTheMessageAndAskAgain) {
  const RefusalCase& c = GetParam();
  type_slowly({c.answer, enter, "5", enter});
  EXPECT_EQ(keyboard->input_number(wind), 5.0F);
  std::vector<std::string> expected = {wind + "? " + c.answer, ""};
  if (*c.message != 0) expected.emplace_back(c.message);
  expected.emplace_back("Redo from start");
  expected.push_back(wind + "? 5");
  expected.emplace_back("");
  expect_lines(expected);
  EXPECT_EQ(screen->line(), static_cast<int>(expected.size()));
  EXPECT_EQ(screen->column(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, Refusals,
    ::testing::Values(RefusalCase{"1,000", ""}, RefusalCase{"12,5", ""}, RefusalCase{"1.5.2", ""},
                      RefusalCase{"12.5%", "Type mismatch"}, RefusalCase{"40000%", "Type mismatch"},
                      RefusalCase{"1E39", "Overflow"}, RefusalCase{"1E309", "Overflow"}),
    [](const ::testing::TestParamInfo<RefusalCase>& case_info) {
      return input_case_name(case_info.param.answer);
    });

TEST_F(KeyboardTest, RefusalsRepeatWithoutLimit) {
  for (int i = 0; i < 30; ++i) type_slowly({"x", enter});
  type_slowly({"7", enter});
  EXPECT_EQ(keyboard->input_number("Q"), 7.0F);
  // Each refusal takes three lines; the screen scrolled and shows the last.
  EXPECT_EQ(line(23), "Q? 7");
  EXPECT_EQ(line(22), "Redo from start");
}

TEST_F(KeyboardTest, TextAnswers) {
  struct TextCase {
    std::vector<Keys> keys;
    std::string result;
    int refusals;
  };
  const TextCase cases[] = {
      {{"Y", enter}, "Y", 0},
      {{"  y  ", enter}, "y", 0},
      {{"\"Y\"", enter}, "Y", 0},
      {{"\" a, b \"", enter}, " a, b ", 0},
      {{"Y,N", enter, "YES", enter}, "YES", 1},
      {{enter}, "", 0},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.result);
    screen->clear_screen();
    steps.clear();
    type_slowly(c.keys);
    EXPECT_EQ(keyboard->input_text("T"), c.result);
    if (c.refusals > 0) {
      expect_lines({"T? Y,N", "", "Redo from start", "T? YES", ""});
    }
  }
}

TEST_F(KeyboardTest, FortyCharacterAnswerWithTheCursorMovedBack) {
  const std::string answer(40, 'a');
  type_slowly({answer, home, enter});
  EXPECT_EQ(keyboard->input_text(wind), answer);
  EXPECT_EQ(line(1), wind + "? " + std::string(36, 'a'));
  EXPECT_EQ(line(2), "aaaa");
  // The line end started from line 1: the next output is on line 2.
  EXPECT_EQ(screen->line(), 2);
  EXPECT_EQ(screen->column(), 1);
}

TEST_F(KeyboardTest, AnswerFillingTheLineLeavesTheNextLineBlank) {
  type_slowly({std::string(36, '9'), enter});
  EXPECT_EQ(keyboard->input_text(wind), std::string(36, '9'));
  EXPECT_EQ(waits.back().line, 2);
  EXPECT_EQ(waits.back().column, 1);
  EXPECT_EQ(screen->line(), 3);
  screen->write_text("next");
  expect_lines({wind + "? " + std::string(36, '9'), "", "next"});
}

TEST_F(KeyboardTest, CtrlTChangesWhatTheNextClearScreenShows) {
  type_slowly({"1", ctrl_t, enter});
  EXPECT_EQ(keyboard->input_number("Q"), 1.0F);
  EXPECT_EQ(line(25), "");  // nothing changes at once
  screen->clear_screen();
  EXPECT_EQ(console.line_text(25),
            "1       2       3       4       5       6       7       8       9       10      ");
  type_slowly({ctrl_t, "2", enter});
  EXPECT_EQ(keyboard->input_number("Q"), 2.0F);
  screen->clear_screen();
  EXPECT_EQ(console.line_text(25), std::string(80, ' '));
}

TEST_F(KeyboardTest, PollKey) {
  struct PollCase {
    const char* name;
    std::vector<KeyCode> queued;
    std::string result;
    std::size_t left;  // keys still queued after the poll
  };
  const PollCase cases[] = {
      {"nothing waiting", {}, "", 0},
      {"P", {{'P', 0}, {'Q', 0}}, "P", 1},
      {"p stays lower case", {{'p', 0}}, "p", 0},
      {"Enter", {enter}, "\r", 0},
      {"Ctrl-C is code 3", {ctrl_c}, "\x03", 0},
      {"F1", {f1}, std::string("\0;", 2), 0},
      {"Right", {right}, std::string("\0M", 2), 0},
      {"Ctrl-2", {{0, 3}}, std::string("\0\x03", 2), 0},
      {"F12 with Alt", {{0, 140}}, std::string("\0\x8c", 2), 0},
      {"Ctrl-Break only", {ctrl_break}, "", 0},
      {"Ctrl-Break then x", {ctrl_break, {'x', 0}, {'y', 0}}, "x", 1},
      {"253", {{253, 0}, {'x', 0}}, "", 1},
      {"unaccepted extended key", {{0, 2}}, "", 0},
      {"gap at 26", {{0, 26}}, "", 0},
      {"gap at 74", {{0, 74}}, "", 0},
      {"past 140", {{0, 141}}, "", 0},
      {"high character", {{200, 0}}, "\xc8", 0},
  };
  for (const PollCase& c : cases) {
    SCOPED_TRACE(c.name);
    console.flush_keys();
    for (const KeyCode& k : c.queued) console.push_key(k);
    EXPECT_EQ(keyboard->poll_key(), c.result);
    EXPECT_EQ(console.keys_left(), c.left);
  }
  EXPECT_EQ(console.output_bytes(), "");  // polls write nothing
}

// Every extended key is polled: the accepted ones, range by range, give the
// code 0 and the scan code, every other one the empty text.
TEST_F(KeyboardTest, PollAcceptsExactlyTheExtendedKeysOfTheMenuSet) {
  struct Range {
    int low, high;
  };
  const Range accepted[] = {{3, 3},   {15, 25}, {30, 38}, {44, 50}, {59, 68},
                            {71, 73}, {75, 75}, {77, 77}, {79, 140}};
  for (int scan = 1; scan < 256; ++scan) {
    bool expected = false;
    for (const Range& r : accepted) expected = expected || (scan >= r.low && scan <= r.high);
    console.flush_keys();
    console.push_key({0, static_cast<std::uint8_t>(scan)});
    const std::string shown = expected ? std::string{'\0', static_cast<char>(scan)} : "";
    EXPECT_EQ(keyboard->poll_key(), shown) << "scan code " << scan;
    EXPECT_EQ(console.keys_left(), 0u);
  }
}

TEST_F(KeyboardTest, MenuWaitSleepsBetweenEmptyPolls) {
  steps.push_back({{0, 200}});
  steps.push_back({ctrl_break});
  steps.push_back({{'x', 0}});
  EXPECT_EQ(keyboard->wait_menu_key(), "x");
  EXPECT_EQ(waits.size(), 3U);
}

TEST(RedirectedOutput, EchoStaysOnTheConsoleBesideWhereThePromptWouldBe) {
  MemoryConsole console;
  console.set_stream_console(Stream::output, false);
  FakeEnds ends;
  Screen screen(console);
  Keyboard keyboard(console, screen, ends);
  for (const char* k : {"80\r", "5\r"}) console.push_chars(k);
  EXPECT_EQ(keyboard.input_number(wind), 80.0F);
  EXPECT_EQ(keyboard.input_number("Q"), 5.0F);
  EXPECT_EQ(console.output_bytes(), wind + "? 80\r\nQ? 5\r\n");
  EXPECT_EQ(console.trimmed_line(1), std::string(44, ' ') + "80");
  EXPECT_EQ(console.trimmed_line(2), "   5");
  // The answer's bytes in the transcript do not move the cursor again: a
  // wrapped answer accepted from its first line ends from that line.
  console.push_chars(std::string(40, 'a'));
  console.push_extended(71);  // Home
  console.push_char(13);
  EXPECT_EQ(keyboard.input_text(wind), std::string(40, 'a'));
  EXPECT_EQ(console.trimmed_line(4), "aaaa");
  EXPECT_EQ(screen.line(), 4);
  EXPECT_EQ(screen.column(), 1);
}

// The blank that shows the cursor at column 1 when a prompt ends at column
// 80 belongs to the echo on the console: the transcript is the prompt, "? ",
// the answer and the line end, whatever the prompt's length.
TEST(RedirectedOutput, PromptEndingAtColumn80AddsNothingToTheTranscript) {
  struct PromptCase {
    std::size_t length;  // of the prompt, before "? "
    int echo_line;       // where the answer shows on the console
    int echo_column;
  };
  const PromptCase cases[] = {{77, 1, 80}, {78, 2, 1}, {158, 3, 1}, {79, 2, 2}};
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.length);
    MemoryConsole console;
    console.set_stream_console(Stream::output, false);
    FakeEnds ends;
    Screen screen(console);
    Keyboard keyboard(console, screen, ends);
    const std::string prompt(c.length, 'p');
    console.push_chars("ab\r");
    EXPECT_EQ(keyboard.input_text(prompt), "ab");
    EXPECT_EQ(console.output_bytes(), prompt + "? ab\r\n");
    EXPECT_EQ(console.grid().at(c.echo_line, c.echo_column).ch, 'a');
  }
}

// Standard input and output both the same terminal in its own line mode: the
// terminal has echoed each answer with its line end, so the transcript holds
// only what the program itself writes; the layout is that of the screen.
TEST(LineModeTerminal, AnswersAndTheirLineEndsAreNotWrittenTwice) {
  struct LineModeCase {
    const char* name;
    std::string input;
    bool echoed;
    std::string output;
  };
  const std::string redo = "\r\nRedo from start\r\n";
  const LineModeCase cases[] = {
      {"echoed answers", "80\n1,0\n5\n", true, wind + "? " + "Q? " + redo + "Q? "},
      {"answers from a file", "80\n1,0\n5\n", false,
       wind + "? 80\r\nQ? 1,0\r\n" + redo + "Q? 5\r\n"},
      {"echoed answer cut by the end of input", "12", true, wind + "? "},
      {"answer from a file cut by its end", "12", false, wind + "? 12"},
  };
  for (const LineModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryConsole console;
    console.set_stream_console(Stream::input, false);
    console.set_stream_console(Stream::output, false);
    console.set_input_echoed(c.echoed);
    console.set_input(c.input);
    FakeEnds ends;
    Screen screen(console);
    Keyboard keyboard(console, screen, ends);
    try {
      EXPECT_EQ(keyboard.input_number(wind), 80.0F);
      EXPECT_EQ(keyboard.input_number("Q"), 5.0F);
    } catch (const EndCalled& e) {
      EXPECT_EQ(e.kind, EndCalled::fatal);
    }
    EXPECT_EQ(console.output_bytes(), c.output);
  }
}

class RedirectedInputTest : public ConsoleTest {
 protected:
  void SetUp() override {}
  void begin(const std::string& bytes, bool output_console = true) {
    console.set_input(bytes);
    console.set_stream_console(Stream::output, output_console);
    start();
  }
};

TEST_F(RedirectedInputTest, LineEnds) {
  struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<Single> answers;
  };
  const LineCase cases[] = {
      {"LF lines", "80\n4\n", {80, 4}},        {"CR LF lines", "80\r\n4\r\n", {80, 4}},
      {"CR lines", "80\r4\r", {80, 4}},        {"an empty LF line", "\n7\n", {0, 7}},
      {"CR CR LF", "80\r\r\n9\n", {80, 0, 9}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    begin(c.bytes);
    for (Single a : c.answers) EXPECT_EQ(keyboard->input_number("Q"), a);
    const auto end = ending([&] { keyboard->input_number("Q"); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, EndCalled::fatal);
    EXPECT_EQ(end->number, 62);
  }
}

TEST_F(RedirectedInputTest, BytesActAsKeys) {
  struct ByteCase {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const ByteCase cases[] = {
      {"byte 0 types 254", std::string("A\0B\n", 4),
       "A\xfe"
       "B"},
      {"backspace", "12\b3\n", "13"},
      {"Esc erases",
       "ab\x1b"
       "cd\n",
       "cd"},
      {"tab", "ab\tc\n", "ab      c"},
      {"left then overwrite", "ab\x1dX\n", "aX"},
      {"right at the end types a blank", "ab\x1c\n", "ab "},
      {"127 and 253 are typed", "\x7f\xfd\n", "\x7f\xfd"},
      {"beeping control code",
       "a\x07"
       "b\n",
       "ab"},
      {"no burst limit per byte", std::string(255, 'k') + "kk\n", std::string(255, 'k')},
  };
  for (const ByteCase& c : cases) {
    SCOPED_TRACE(c.name);
    begin(c.bytes);
    EXPECT_EQ(keyboard->read_answer_line(), c.text);
  }
  EXPECT_EQ(bells(), 3);  // Ctrl-G once, and the two bytes past 255
}

TEST_F(RedirectedInputTest, EchoOnTheScreen) {
  begin("80\n");
  EXPECT_EQ(keyboard->input_number(wind), 80.0F);
  EXPECT_EQ(line(1), wind + "? 80");
  EXPECT_EQ(screen->line(), 2);
}

TEST_F(RedirectedInputTest, EndsOfTheInput) {
  struct EndCase {
    const char* name;
    std::string bytes;
    EndCalled::Kind kind;
    int line;  // where the console cursor stands for the report
    int column;
  };
  const EndCase cases[] = {
      {"end in the middle of an answer", "12", EndCalled::fatal, 1, 6},
      {"nothing at all", "", EndCalled::fatal, 1, 4},
      {"byte 3 is the break",
       "12\x03"
       "34\n",
       EndCalled::brk, 1, 6},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    begin(c.bytes);
    screen->clear_screen();
    const auto end = ending([&] { keyboard->input_number("Q"); });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, c.kind);
    if (c.kind == EndCalled::fatal) {
      EXPECT_EQ(end->number, 62);
    }
    EXPECT_EQ(console.cursor_line(), c.line);
    EXPECT_EQ(console.cursor_column(), c.column);
  }
}

TEST_F(RedirectedInputTest, PollReadsOneByteAndEndsAtTheEnd) {
  begin("p\x03");
  EXPECT_EQ(keyboard->poll_key(), "p");
  EXPECT_EQ(keyboard->wait_menu_key(), "\x03");  // no break outside an answer
  const auto end = ending([&] { keyboard->poll_key(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind, EndCalled::end);
}

// Answer files as people write them: the LF of a CR LF pair is part of that
// line end at a key menu too, and the line end right after a menu key goes
// with the key. Steps: "?N" reads an answer that must be N, "k:T" polls a
// key that must be T; then `last` must end the program as `end`.
TEST_F(RedirectedInputTest, LineEndsAtTheKeyMenu) {
  struct MenuCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> steps;
    char last;  // '?' an answer, 'k' a key poll
    EndCalled::Kind end;
  };
  const MenuCase cases[] = {
      {"CR LF file, the key on its own line",
       "80\r\nr\r\n5\r\n",
       {"?80", "k:r", "?5"},
       'k',
       EndCalled::end},
      {"LF file, the key on its own line", "80\nr\n5\n", {"?80", "k:r", "?5"}, 'k', EndCalled::end},
      {"CR file, the key on its own line", "80\rr\r5\r", {"?80", "k:r", "?5"}, 'k', EndCalled::end},
      {"CR LF file ending at the menu", "80\r\n", {"?80"}, 'k', EndCalled::end},
      {"the key right after the answer", "80\nr5\n", {"?80", "k:r", "?5"}, 'k', EndCalled::end},
      {"two keys on one line: the second is the next menu's",
       "80\npx\n",
       {"?80", "k:p", "k:x"},
       'k',
       EndCalled::end},
      {"an empty line is the key itself", "80\n\n5\n", {"?80", "k:\n", "?5"}, 'k', EndCalled::end},
      {"CR as the key takes the LF of its pair",
       "80\n\r\n5\n",
       {"?80", "k:\r", "?5"},
       'k',
       EndCalled::end},
      {"only one line end goes with the key",
       "80\nr\n\n5\n",
       {"?80", "k:r", "?0", "?5"},
       'k',
       EndCalled::end},
      {"an empty line as the key, then an empty answer",
       "80\n\n\n4\n",
       {"?80", "k:\n", "?0", "?4"},
       'k',
       EndCalled::end},
      {"a CR as the key, then an empty answer ended by CR",
       "80\n\r\r4\n",
       {"?80", "k:\r", "?0", "?4"},
       'k',
       EndCalled::end},
      {"a CR LF line end after the key, then an empty line",
       "80\nr\r\n\r\n5\n",
       {"?80", "k:r", "?0", "?5"},
       'k',
       EndCalled::end},
      {"the input ends inside the next answer", "80\nr\n4", {"?80", "k:r"}, '?', EndCalled::fatal},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    begin(c.bytes);
    for (const std::string& step : c.steps) {
      SCOPED_TRACE(step);
      if (step[0] == '?') {
        EXPECT_EQ(keyboard->input_number("Q"), std::stof(step.substr(1)));
      } else {
        EXPECT_EQ(keyboard->poll_key(), step.substr(2));
      }
    }
    const auto end = ending([&] {
      if (c.last == '?') {
        keyboard->input_number("Q");
      } else {
        keyboard->poll_key();
      }
    });
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, c.end);
  }
}

// Nothing is read ahead: the LF of an answer's CR LF and the line end of a
// menu key stay in the stream until the next byte is asked for, so a writer
// that sends the next line only after seeing the output is never waited for.
TEST_F(RedirectedInputTest, LineEndsAreDroppedOnlyWhenTheNextByteIsRead) {
  begin("80\r\nr\r\n5\n");
  EXPECT_EQ(keyboard->input_number("Q"), 80.0F);
  EXPECT_EQ(console.input_read(), 3U);  // 8, 0, CR
  EXPECT_EQ(keyboard->poll_key(), "r");
  EXPECT_EQ(console.input_read(), 5U);  // the LF dropped, then r
  EXPECT_EQ(keyboard->input_number("Q"), 5.0F);
  EXPECT_EQ(console.input_read(), 9U);  // the whole input
}

TEST_F(RedirectedInputTest, TranscriptWithRedirectedOutput) {
  begin("80\n1,000\n5\n12", false);
  EXPECT_EQ(keyboard->input_number(wind), 80.0F);
  EXPECT_EQ(keyboard->input_number("Q"), 5.0F);
  const auto end = ending([&] { keyboard->input_number("R"); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(console.output_bytes(),
            wind + "? 80\r\nQ? 1,000\r\n\r\nRedo from start\r\nQ? 5\r\nR? 12");
}

TEST_F(RedirectedInputTest, BreakTranscriptWithRedirectedOutput) {
  begin("12\x03", false);
  const auto end = ending([&] { keyboard->input_number(wind); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind, EndCalled::brk);
  EXPECT_EQ(console.output_bytes(), wind + "? 12");
}

}  // namespace
}  // namespace talmoren::testing
