// The real terminal side of the console platform: a small VT/xterm layer of
// our own. It owns raw mode, the alternate screen, the cursor shape, the key
// decoder and the repaint on resize, and restores the terminal on every way
// out. A terminal that has gone, and a reader of standard output that has
// gone, are reported to the console's loss handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "screen/platform.hpp"
#include "streams/stream_console.hpp"

namespace talmoren {

class TerminalConsole final : public Console {
 public:
  // Takes the terminal when standard input or standard output is one;
  // otherwise works with no screen at all (both streams redirected).
  TerminalConsole();
  ~TerminalConsole() override;  // restore()
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Gives the terminal back as it was: modes, autowrap, cursor, alternate
  // screen, colours. Safe to call more than once.
  void restore();

  // A function that SIGTERM, SIGHUP, SIGINT and SIGQUIT run before the
  // terminal is given back and the process ends with the signal, so that
  // other devices are handed back too; the terminal's own settings are put
  // back after it, so they stand even where the device is this terminal.
  // It must be async-signal-safe.
  // The handlers are in place from construction to restore(), with or
  // without a terminal; a signal ignored at start stays ignored.
  static void set_fatal_signal_cleanup(void (*cleanup)());
  // A function that those signals run once the terminal is given back,
  // just before the process ends, to say on standard error what the end
  // left undone. It must be async-signal-safe.
  static void set_fatal_signal_note(void (*note)());

  // Whether a terminal was taken (false when both streams are redirected,
  // and after restore()).
  bool has_screen() const;
  // Standard output that is not the terminal: the error of its first failed
  // write (0 when none), and whether its reader has gone (a closed pipe).
  // The bytes are sent before every read and wait, and by restore().
  int output_failure() const;
  bool output_reader_gone() const;
  // Whether the run is drawn on the alternate screen, which vanishes when
  // the terminal is given back (false with answers from a file, and without
  // a terminal; read before restore()).
  bool uses_alternate_screen() const;
  // Bytes written to the terminal so far, for measurements.
  std::uint64_t bytes_sent() const;

  ScreenInfo screen_info() override;
  void put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) override;
  void put_cell_run(int line, int column, std::string_view text, std::uint8_t attribute) override;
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
  bool stream_is_console(Stream stream) override;
  bool stream_echoes_input() override;
  std::optional<std::uint8_t> read_input_byte() override;
  void write_output_byte(std::uint8_t byte) override;
  void flush() override;
  void show() override;

 private:
  // The keys that have come, decoded; a gone terminal reported as lost.
  bool decode_keys();
  // Standard output sent before a read or a wait; a gone reader reported as
  // lost.
  void send_output();
  // No terminal was taken at the start: every call of the console goes to
  // the console of byte streams.
  bool plain_streams() const;
  StreamConsole& plain();
  // The same, for a call that may report a loss: it reports to this
  // console's handler.
  StreamConsole& plain_reporting();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace talmoren
