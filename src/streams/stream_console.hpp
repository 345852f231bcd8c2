// The console of a run with no screen: both standard streams are byte
// streams. The dialogue's bytes go to standard output, gathered and sent
// before every read of input and every wait, and at the end; the answers
// are standard input's bytes. The screen's cells and cursor are kept, as
// the screen room writes there too, but nothing shows them. The same on
// every platform, so a batch run gives the same bytes everywhere.
#pragma once

#include <cstdint>
#include <optional>

#include "screen/cell_grid.hpp"
#include "screen/platform.hpp"
#include "streams/byte_streams.hpp"

namespace talmoren {

class StreamConsole final : public Console {
 public:
  explicit StreamConsole(ByteStreams& streams) : streams_(streams) {}

  // Sends what is gathered for standard output, at the end of the run: a
  // reader that has gone is not reported any more.
  void finish() { streams_.flush(); }

  ScreenInfo screen_info() override;
  void put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) override;
  void set_cursor(int line, int column) override;
  void cursor_shape(CursorShape) override {}
  void scroll_window(std::uint8_t attribute) override;
  void blank_window(int first_line, int last_line, std::uint8_t attribute) override;
  // No key ever comes: the answers are standard input's bytes.
  bool key_waiting() override { return false; }
  // Called with no key waiting: an extended key that no caller acts on.
  KeyCode take_key() override { return KeyCode{0, 255}; }
  void flush_keys() override {}
  // Enter stands for the key that nobody can type.
  KeyCode wait_key() override;
  void wait_for_input() override;
  void pause_ms(int milliseconds) override;
  // The bell has nowhere to sound.
  void console_char(std::uint8_t byte) override;
  bool stream_is_console(Stream) override { return false; }
  std::optional<std::uint8_t> read_input_byte() override;
  void write_output_byte(std::uint8_t byte) override { streams_.write_byte(byte); }
  void flush() override {}

 private:
  // Sends the gathered output; a reader that has gone is a lost console,
  // reported once.
  void send_output();

  ByteStreams& streams_;
  CellGrid model_;
  int cursor_line_ = 1;
  int cursor_column_ = 1;
  bool reader_gone_reported_ = false;
};

}  // namespace talmoren
