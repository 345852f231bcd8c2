// A console platform in memory, for the tests and the fuzz targets: a cell
// grid, a scripted key queue, recorded bells and standard-stream bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "screen/cell_grid.hpp"
#include "screen/platform.hpp"

namespace talmoren {

// Thrown when a wait finds the script exhausted, so a test never hangs.
struct KeyScriptExhausted {};

class MemoryConsole final : public Console {
 public:
  MemoryConsole();

  // Script.
  void push_key(KeyCode key) { keys_.push_back(key); }
  void push_char(std::uint8_t ch) { keys_.push_back(KeyCode{ch, 0}); }
  void push_chars(const std::string& text);
  void push_extended(std::uint8_t scan) { keys_.push_back(KeyCode{0, scan}); }
  // Redirected standard input: the bytes to read, and then its end.
  void set_input(const std::string& bytes);
  void set_stream_console(Stream stream, bool is_console);
  // Standard input as a terminal in line mode that echoes what is typed.
  void set_input_echoed(bool echoed) { input_echoed_ = echoed; }
  void set_start_cursor(int line, int column);
  // Called every time a wait finds no key; a test may push keys from here
  // (for keys that must arrive after some screen state).
  void on_idle(void (*hook)(MemoryConsole&, void*), void* data);

  // Observation.
  const CellGrid& grid() const { return grid_; }
  std::string line_text(int line) const { return grid_.line_text(line); }
  // Line text without trailing blanks.
  std::string trimmed_line(int line) const;
  int cursor_line() const { return cursor_line_; }
  int cursor_column() const { return cursor_column_; }
  CursorShape shape() const { return shape_; }
  int bells() const { return bells_; }                         // bell sounded through console_char
  const std::string& output_bytes() const { return output_; }  // standard output
  std::size_t keys_left() const { return keys_.size(); }
  int pauses() const { return pauses_; }
  int flushes() const { return flushes_; }
  int shows() const { return shows_; }                   // show() calls so far
  int put_cells() const { return put_cells_; }           // put_cell calls so far
  std::size_t input_read() const { return input_pos_; }  // bytes of standard input taken

  // Console.
  ScreenInfo screen_info() override;
  void put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) override;
  void set_cursor(int line, int column) override;
  void cursor_shape(CursorShape shape) override { shape_ = shape; }
  void scroll_window(std::uint8_t attribute) override;
  void blank_window(int first_line, int last_line, std::uint8_t attribute) override;
  bool key_waiting() override { return !keys_.empty(); }
  KeyCode take_key() override;
  void flush_keys() override { keys_.clear(); }
  KeyCode wait_key() override;
  void wait_for_input() override;
  void pause_ms(int milliseconds) override;
  void console_char(std::uint8_t byte) override;
  bool stream_is_console(Stream stream) override;
  bool stream_echoes_input() override { return input_echoed_; }
  std::optional<std::uint8_t> read_input_byte() override;
  void write_output_byte(std::uint8_t byte) override { output_.push_back(static_cast<char>(byte)); }
  void flush() override { ++flushes_; }
  void show() override { ++shows_; }

 private:
  CellGrid grid_;
  std::deque<KeyCode> keys_;
  std::string input_;
  std::size_t input_pos_ = 0;
  bool input_console_ = true;
  bool output_console_ = true;
  bool input_echoed_ = false;
  int cursor_line_ = 1;
  int cursor_column_ = 1;
  CursorShape shape_ = CursorShape::hidden;
  int bells_ = 0;
  int pauses_ = 0;
  int flushes_ = 0;
  int shows_ = 0;
  int put_cells_ = 0;
  std::string output_;
  void (*idle_hook_)(MemoryConsole&, void*) = nullptr;
  void* idle_data_ = nullptr;
};

}  // namespace talmoren
