/*
 * Serves console calls from a cell grid in memory and a pair of byte streams. Drawing and cursor
 * calls change only the model; reading a byte, waiting and pausing go through send_output first.
 * wait_key does neither: it answers at once and sends nothing.
 */
#include "streams/stream_console.hpp"

#include <algorithm>

#include "screen/control_bytes.hpp"

namespace talmoren {

namespace {

// The time a wait for input sleeps: no key can come, so the caller looks
// again after it.
constexpr int input_wait_ms = 100;

}  // namespace

void StreamConsole::send_output() {
  streams_.flush();
  if (streams_.reader_gone() && !reader_gone_reported_) {
    // Set before the report, so it stays the only one even if report_loss leaves by an exception.
    reader_gone_reported_ = true;
    report_loss(ConsoleLoss::reader_gone);
  }
}

ScreenInfo StreamConsole::screen_info() {
  return ScreenInfo{screen_columns, screen_lines, cursor_line_, cursor_column_};
}

void StreamConsole::put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) {
  if (line < 1 || line > screen_lines || column < 1 || column > screen_columns) return;
  model_.set(line, column, Cell{ch, attribute});
}

void StreamConsole::set_cursor(int line, int column) {
  cursor_line_ = std::clamp(line, 1, screen_lines);
  cursor_column_ = std::clamp(column, 1, screen_columns);
}

void StreamConsole::scroll_window(std::uint8_t attribute) {
  model_.scroll_up(1, scroll_last_line, attribute);
}

void StreamConsole::blank_window(int first_line, int last_line, std::uint8_t attribute) {
  first_line = std::max(first_line, 1);
  last_line = std::min(last_line, screen_lines);
  if (first_line <= last_line) model_.blank(first_line, last_line, attribute);
}

KeyCode StreamConsole::wait_key() {
  return KeyCode{ctl::cr, 0};
}

void StreamConsole::wait_for_input() {
  send_output();
  streams_.pause_ms(input_wait_ms);
}

void StreamConsole::pause_ms(int milliseconds) {
  send_output();
  // Zero or less skips only the sleep; the output has still been sent.
  if (milliseconds > 0) streams_.pause_ms(milliseconds);
}

void StreamConsole::console_char(std::uint8_t byte) {
  if (byte == ctl::bel) return;
  model_.teletype(byte, cursor_line_, cursor_column_);
}

std::optional<std::uint8_t> StreamConsole::read_input_byte() {
  // The read may block, and a partner on a pipe may need the prompt before it answers.
  send_output();
  return streams_.read_byte();
}

}  // namespace talmoren
