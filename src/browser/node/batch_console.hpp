// The console of a run without a screen: both standard streams are byte
// streams (a file, a pipe). The screen model is kept, as the screen room
// writes its cells there too, but nothing shows it; the dialogue goes to
// standard output, gathered and sent before every read and at the end.
#pragma once

#include <cstdint>
#include <optional>

#include "posix/process/standard_stream.hpp"
#include "screen/cell_grid.hpp"
#include "screen/platform.hpp"

namespace talmoren {

class BatchConsole final : public Console {
 public:
  BatchConsole(int input_fd, int output_fd);

  // Sends what is gathered for standard output.
  void finish();
  int output_failure() const { return out_.failure(); }
  bool output_reader_gone() const { return out_.reader_gone(); }

  ScreenInfo screen_info() override;
  void put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) override;
  void set_cursor(int line, int column) override;
  void cursor_shape(CursorShape) override {}
  void scroll_window(std::uint8_t attribute) override;
  void blank_window(int first_line, int last_line, std::uint8_t attribute) override;
  // No key ever comes: the answers are standard input's bytes.
  bool key_waiting() override;
  KeyCode take_key() override;
  void flush_keys() override;
  // Enter stands for the key nobody can type.
  KeyCode wait_key() override;
  void wait_for_input() override;
  void pause_ms(int milliseconds) override;
  void console_char(std::uint8_t byte) override;
  bool stream_is_console(Stream) override { return false; }
  std::optional<std::uint8_t> read_input_byte() override;
  void write_output_byte(std::uint8_t byte) override;
  void flush() override {}

 private:
  // Sends the gathered output; a reader that has gone is a lost console.
  void send_output();

  int input_fd_;
  StandardOutput out_;
  CellGrid model_;
  int cursor_line_ = 1;
  int cursor_column_ = 1;
  bool reader_gone_reported_ = false;
};

}  // namespace talmoren
