// The console of the page: the 80x25 cell grid is shown by the page's
// script as text in the document, the keys come from its key events, and a
// wait gives the browser back its event loop until a key comes (the program
// is unwound and resumed around it), so the page never blocks.
#pragma once

#include <cstdint>
#include <optional>

#include "screen/cell_grid.hpp"
#include "screen/platform.hpp"

namespace talmoren {

class PageConsole final : public Console {
 public:
  PageConsole();

  // Shows what is not shown yet: the changed lines, the cursor.
  void paint();

  ScreenInfo screen_info() override;
  void put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) override;
  void set_cursor(int line, int column) override;
  void cursor_shape(CursorShape shape) override;
  void scroll_window(std::uint8_t attribute) override;
  void blank_window(int first_line, int last_line, std::uint8_t attribute) override;
  bool key_waiting() override;
  KeyCode take_key() override;
  void flush_keys() override;
  KeyCode wait_key() override;
  void wait_for_input() override;
  void pause_ms(int milliseconds) override;
  void console_char(std::uint8_t byte) override;
  bool stream_is_console(Stream) override { return true; }
  // The page has no standard input: it is the console.
  std::optional<std::uint8_t> read_input_byte() override { return std::nullopt; }
  // Only the bell reaches standard output on the console.
  void write_output_byte(std::uint8_t byte) override;
  void flush() override {}
  void show() override { paint(); }

 private:
  CellGrid model_;
  int cursor_line_ = 1;
  int cursor_column_ = 1;
  CursorShape shape_ = CursorShape::hidden;
  bool cursor_changed_ = true;
};

}  // namespace talmoren
