/*
 * Serves a Console from memory, with drawing sent to the grid and input taken from scripted data.
 * A wait on an empty key queue calls the idle hook once, which may push keys; if the queue is
 * still empty, KeyScriptExhausted is thrown instead of blocking. wait_key runs this wait first and
 * then take_key.
 */
#include "support/memory_console.hpp"

namespace talmoren {

MemoryConsole::MemoryConsole() = default;

void MemoryConsole::push_chars(const std::string& text) {
  for (char c : text) push_char(static_cast<std::uint8_t>(c));
}

// Also marks standard input as redirected, so a later set_stream_console is needed to make it a
// console again.
void MemoryConsole::set_input(const std::string& bytes) {
  input_ = bytes;
  input_pos_ = 0;
  input_console_ = false;
}

void MemoryConsole::set_stream_console(Stream stream, bool is_console) {
  (stream == Stream::input ? input_console_ : output_console_) = is_console;
}

void MemoryConsole::set_start_cursor(int line, int column) {
  cursor_line_ = line;
  cursor_column_ = column;
}

void MemoryConsole::on_idle(void (*hook)(MemoryConsole&, void*), void* data) {
  idle_hook_ = hook;
  idle_data_ = data;
}

std::string MemoryConsole::trimmed_line(int line) const {
  std::string s = grid_.line_text(line);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

ScreenInfo MemoryConsole::screen_info() {
  return ScreenInfo{screen_columns, screen_lines, cursor_line_, cursor_column_};
}

void MemoryConsole::put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) {
  ++put_cells_;
  // Writing through at() counts the cell as changed even when its value stays the same.
  grid_.at(line, column) = Cell{ch, attribute};
}

void MemoryConsole::set_cursor(int line, int column) {
  cursor_line_ = line;
  cursor_column_ = column;
}

// Stops at scroll_last_line, so the line below the window keeps its text.
void MemoryConsole::scroll_window(std::uint8_t attribute) {
  grid_.scroll_up(1, scroll_last_line, attribute);
}

void MemoryConsole::blank_window(int first_line, int last_line, std::uint8_t attribute) {
  grid_.blank(first_line, last_line, attribute);
}

KeyCode MemoryConsole::take_key() {
  if (keys_.empty()) throw KeyScriptExhausted{};
  KeyCode k = keys_.front();
  keys_.pop_front();
  return k;
}

KeyCode MemoryConsole::wait_key() {
  if (keys_.empty()) wait_for_input();
  return take_key();
}

void MemoryConsole::wait_for_input() {
  if (!keys_.empty()) return;
  if (idle_hook_ != nullptr) idle_hook_(*this, idle_data_);
  if (keys_.empty()) throw KeyScriptExhausted{};
}

// Only counts the call, so tests do not spend the time.
void MemoryConsole::pause_ms(int /*milliseconds*/) {
  ++pauses_;
}

void MemoryConsole::console_char(std::uint8_t byte) {
  if (byte == 7) ++bells_;
  grid_.teletype(byte, cursor_line_, cursor_column_);
}

bool MemoryConsole::stream_is_console(Stream stream) {
  return stream == Stream::input ? input_console_ : output_console_;
}

std::optional<std::uint8_t> MemoryConsole::read_input_byte() {
  // At the end the position stays put, and further reads give nothing again.
  if (input_pos_ >= input_.size()) return std::nullopt;
  return static_cast<std::uint8_t>(input_[input_pos_++]);
}

}  // namespace talmoren
