// The console of a Windows run whose standard input and output are not the
// console (files, pipes): the screen is kept in memory only, the dialogue's
// text goes to standard output and the answers come from standard input,
// byte for byte as on Linux.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "screen/cell_grid.hpp"
#include "screen/platform.hpp"
#include "windows/process/handle_stream.hpp"

namespace talmoren {

class BatchConsole final : public Console {
 public:
  BatchConsole(HANDLE input, HANDLE output) : input_(input), out_(output) {}

  ScreenInfo screen_info() override;
  void put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) override;
  void set_cursor(int line, int column) override;
  void cursor_shape(CursorShape) override {}
  void scroll_window(std::uint8_t attribute) override;
  void blank_window(int first_line, int last_line, std::uint8_t attribute) override;

  // No key is ever typed: the answers are read as bytes.
  bool key_waiting() override;
  KeyCode take_key() override;
  void flush_keys() override;
  KeyCode wait_key() override;
  void wait_for_input() override;
  void pause_ms(int milliseconds) override;

  void console_char(std::uint8_t byte) override;
  bool stream_is_console(Stream) override { return false; }
  std::optional<std::uint8_t> read_input_byte() override;
  void write_output_byte(std::uint8_t byte) override { out_.put(byte); }
  void flush() override {}

  // Sends what is gathered; called before every read and wait. A reader
  // that has gone is reported as lost.
  void send_output();
  // Sends what is left at the end, when nothing is reported any more.
  void finish() { out_.flush(); }
  OutputFailure output_failure() const { return out_.failure(); }
  bool output_reader_gone() const { return out_.reader_gone(); }

 private:
  HANDLE input_;
  HandleOutput out_;
  bool reader_gone_reported_ = false;
  CellGrid model_;
  int cursor_line_ = 1;
  int cursor_column_ = 1;
};

}  // namespace talmoren
