#include "windows/process/batch_console.hpp"

#include <algorithm>

#include "screen/control_bytes.hpp"

namespace talmoren {

ScreenInfo BatchConsole::screen_info() {
  return ScreenInfo{screen_columns, screen_lines, cursor_line_, cursor_column_};
}

void BatchConsole::put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) {
  if (line < 1 || line > screen_lines || column < 1 || column > screen_columns) return;
  model_.set(line, column, Cell{ch, attribute});
}

void BatchConsole::set_cursor(int line, int column) {
  cursor_line_ = std::clamp(line, 1, screen_lines);
  cursor_column_ = std::clamp(column, 1, screen_columns);
}

void BatchConsole::scroll_window(std::uint8_t attribute) {
  model_.scroll_up(1, scroll_last_line, attribute);
}

void BatchConsole::blank_window(int first_line, int last_line, std::uint8_t attribute) {
  first_line = std::max(first_line, 1);
  last_line = std::min(last_line, screen_lines);
  if (first_line <= last_line) model_.blank(first_line, last_line, attribute);
}

// The output is sent before a read of input or a wait, as on Linux: looking
// at the keys sends nothing.
bool BatchConsole::key_waiting() {
  return false;
}

KeyCode BatchConsole::take_key() {
  return KeyCode{0, 255};  // an extended key that no caller acts on
}

void BatchConsole::flush_keys() {}

// No key can come; Enter stands for the key.
KeyCode BatchConsole::wait_key() {
  return KeyCode{ctl::cr, 0};
}

void BatchConsole::wait_for_input() {
  send_output();
  ::Sleep(100);
}

void BatchConsole::pause_ms(int milliseconds) {
  send_output();
  if (milliseconds > 0) ::Sleep(static_cast<DWORD>(milliseconds));
}

void BatchConsole::console_char(std::uint8_t byte) {
  if (byte == ctl::bel) return;
  model_.teletype(byte, cursor_line_, cursor_column_);
}

std::optional<std::uint8_t> BatchConsole::read_input_byte() {
  send_output();
  return read_handle_byte(input_);
}

// A reader that has gone is reported as lost, once.
void BatchConsole::send_output() {
  out_.flush();
  if (out_.reader_gone() && !reader_gone_reported_) {
    reader_gone_reported_ = true;
    report_loss(ConsoleLoss::reader_gone);
  }
}

}  // namespace talmoren
