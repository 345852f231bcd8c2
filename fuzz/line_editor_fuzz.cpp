// Drives the line editor with random key streams on the in-memory console.
// At every wait for a key, and when an answer ends, it checks: the text holds
// at most 255 bytes, the cursor index lies within it, every character shows in
// its cell counted from the start position, cells that showed a longer text
// are blank again, the whole text lies inside the scroll area, and the mark
// stands on the cell of the cursor index.
//
// Input: byte 0 chooses the start (line and column), the prompt lengths,
// and whether standard input and standard output are redirected; then 0xFF separates bursts of keys
// that wait together, 0xFE takes the next byte as the scan code of an extended key, and every other
// byte is a character key.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "input/line_editor.hpp"
#include "screen/screen.hpp"
#include "support/memory_console.hpp"

namespace {

using namespace talmoren;

struct Ended {};

class Ends final : public ProgramEnds {
 public:
  [[noreturn]] void end_program() override { throw Ended{}; }
  [[noreturn]] void fatal_error(std::uint16_t) override { throw Ended{}; }
  [[noreturn]] void break_program() override { throw Ended{}; }
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "line editor invariant broken: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

struct Driver {
  MemoryConsole* console = nullptr;
  LineEditor* editor = nullptr;
  std::deque<std::vector<KeyCode>> steps;
  std::size_t longest = 0;  // the longest text of this answer so far

  void check_screen(bool waiting) {
    const Text& text = editor->text();
    check(text.size() <= max_text_length, "text over 255 bytes");
    check(editor->cursor() <= text.size(), "cursor index past the text");
    if (text.size() > longest) longest = text.size();
    const CellPosition start = editor->start();
    check(start.line >= 1 && start.line <= scroll_last_line, "start line outside 1..24");
    check(start.column >= 1 && start.column <= screen_columns, "start column outside 1..80");
    for (std::size_t i = 0; i < longest; ++i) {
      const CellPosition c = editor->cell_of(i);
      check(c.line >= 1 && c.line <= scroll_last_line, "text outside the scroll area");
      const Cell& cell = console->grid().at(c.line, c.column);
      const auto want = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
      check(cell.ch == want, i < text.size() ? "cell does not show the text" : "stale cell");
      check(cell.attribute == normal_attribute, "cell attribute");
    }
    if (waiting) {
      const CellPosition c = editor->cell_of(editor->cursor());
      check(c.line <= scroll_last_line, "mark below the scroll area");
      check(console->cursor_line() == c.line && console->cursor_column() == c.column,
            "mark not on the cell of the cursor index");
      check(console->shape() ==
                (editor->insert_mode() ? CursorShape::half_block : CursorShape::underline),
            "mark shape");
      check(editor->pending() == 0, "pending block left while waiting");
    }
  }

  static void idle(MemoryConsole& c, void* self) {
    auto* d = static_cast<Driver*>(self);
    d->check_screen(true);
    if (d->steps.empty()) return;  // the console then ends the script
    for (const KeyCode& k : d->steps.front()) c.push_key(k);
    d->steps.pop_front();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t setup = data[0];
  const bool redirected = (setup & 0x80) != 0;
  const bool output_redirected = (setup & 0x40) != 0;

  MemoryConsole console;
  console.set_start_cursor(1 + (setup & 0x1F) % 25, 1 + (setup * 7) % 80);
  Driver driver;
  driver.console = &console;
  std::string stream;
  std::vector<KeyCode> burst;
  for (std::size_t i = 1; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (redirected) {
      stream.push_back(static_cast<char>(b));
    } else if (b == 0xFF) {
      driver.steps.push_back(burst);
      burst.clear();
    } else if (b == 0xFE && i + 1 < size) {
      burst.push_back(KeyCode{0, data[++i]});
    } else if (b == 0xFD && i + 1 < size) {
      burst.push_back(KeyCode{data[++i], 0, true});  // a glyph typed as text
    } else {
      burst.push_back(KeyCode{b, 0});
    }
  }
  if (!burst.empty()) driver.steps.push_back(burst);
  if (redirected) console.set_input(stream);
  console.set_stream_console(Stream::output, !output_redirected);

  Screen screen(console);
  Ends ends;
  ByteInput input(console);
  console.on_idle(&Driver::idle, &driver);
  // Answers one after another, each ended by its line end, until the keys
  // run out or a key ends the program.
  // Prompts of lengths that end at column 80 or run past it, among others.
  constexpr std::size_t prompt_lengths[] = {0, 42, 78, 79, 80, 3, 160};
  for (std::size_t answers = 0; answers < 64; ++answers) {
    const std::size_t n = prompt_lengths[(setup + answers) % std::size(prompt_lengths)];
    screen.write_unfitted(std::string(n, 'p'));
    LineEditor editor(console, screen, ends, input);
    driver.editor = &editor;
    driver.longest = 0;
    try {
      editor.read();
    } catch (const KeyScriptExhausted&) {
      driver.check_screen(false);
      return 0;
    } catch (const Ended&) {
      driver.check_screen(false);
      return 0;
    }
    driver.check_screen(false);
    const CellPosition at = editor.cell_of(editor.cursor());
    check(screen.line() == at.line && screen.column() == at.column,
          "line end does not start from the cell of the cursor index");
    screen.end_line();
  }
  return 0;
}
