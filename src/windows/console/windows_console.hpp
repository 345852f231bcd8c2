// The Windows console side of the console platform, full screen. With the
// answers typed on the console the run is drawn in a screen buffer of its
// own, so the user's console and its scroll-back come back as they were
// (with the answers read from a file it stays on the user's buffer, where
// it is still seen after the end); keys come from the console input with
// processed input off (Ctrl-C is a key), mapped to PC key codes
// (windows/console/key_map.hpp); glyphs are written as UTF-16, whatever the
// console's code page. Where the console reads control sequences the cells
// are written with them, elsewhere through the console's cell calls.
//
// Ctrl-Break reaches the program as the PC's Ctrl-Break key. Closing the
// window, logging off and shutting down end the program through the console
// control handler: the end hook runs, the console is given back and the
// process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "screen/platform.hpp"
#include "windows/process/handle_stream.hpp"

namespace talmoren::windows {

class WindowsConsole final : public Console {
 public:
  // Takes the console when standard input or standard output is one;
  // otherwise works with no screen at all.
  WindowsConsole();
  ~WindowsConsole() override;  // restore()
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  // Gives the console back as it was: its own screen buffer active again,
  // the input and output modes, the cursor. Safe to call more than once.
  void restore();

  // A function the control handler runs when the window is closed (or the
  // user logs off, or the system shuts down), before the console is given
  // back and the process ends with `status`; it runs on the handler's own
  // thread while the main flow may be anywhere.
  static void set_end_hook(void (*hook)(), int status);

  // Whether a console was taken (false with both streams redirected, and
  // after restore()).
  bool has_screen() const;
  // Whether the run was drawn on a screen buffer of its own, which goes
  // when the console is given back (also after restore()).
  bool uses_own_buffer() const;
  // Whether the cells are written as control sequences (the console reads
  // them) or through the console's cell calls.
  bool writes_sequences() const;
  // Standard output that is not the console: the failure of its first
  // failed write, and whether its reader has gone.
  OutputFailure output_failure() const;
  bool output_reader_gone() const;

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
  bool stream_is_console(Stream stream) override;
  std::optional<std::uint8_t> read_input_byte() override;
  void write_output_byte(std::uint8_t byte) override;
  void flush() override;
  void show() override;

 private:
  // The keys that have come; a console whose input has gone reported as
  // lost.
  bool gather_keys();
  // Standard output sent before a read or a wait; a gone reader reported.
  void send_output();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace talmoren::windows
