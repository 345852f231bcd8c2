// The console platform: the operations through which the screen, the
// keyboard and the standard streams are reached. The real terminal
// (posix/terminal/terminal.hpp) implements it; the tests have an in-memory one of
// their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace talmoren {

inline constexpr int screen_lines = 25;
inline constexpr int screen_columns = 80;
inline constexpr int scroll_last_line = 24;  // lines 1..24 scroll, line 25 never does
inline constexpr std::uint8_t normal_attribute = 7;

// One key press: character code and scan code. A character code of 0 is an
// extended key named by its scan code; Ctrl-Break is {0, 0}.
struct KeyCode {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  // The key arrived as a character of text (a glyph typed on a keyboard of
  // another character set), not as a control byte: a character whose code
  // is a control code (the section sign is 21, the note 13) is typed like
  // any other character and never acts as an editing key.
  bool text = false;
  friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

enum class CursorShape { hidden, underline, half_block };
enum class Stream { input, output };

struct ScreenInfo {
  int columns = screen_columns;
  int lines = screen_lines;
  int cursor_line = 1;    // 1..25
  int cursor_column = 1;  // 1..80
};

// Why a console cannot go on.
enum class ConsoleLoss {
  terminal_gone,  // the terminal gave an end or an error on read
  reader_gone,    // nobody reads standard output any more (a closed pipe)
};

// Told by a console that cannot go on. It ends the program and does not
// return.
class ConsoleLossHandler {
 public:
  virtual ~ConsoleLossHandler() = default;
  [[noreturn]] virtual void console_lost(ConsoleLoss loss) = 0;
};

class Console {
 public:
  virtual ~Console() = default;

  // Where the console reports that it cannot go on. Any call that reads a
  // key or a byte of input, or waits (key_waiting, take_key, flush_keys,
  // wait_key, wait_for_input, pause_ms, read_input_byte), may report a loss
  // there, and then does not return. Without a handler the console goes on
  // as one at which nothing is typed.
  void set_loss_handler(ConsoleLossHandler* handler) { loss_handler_ = handler; }

  // Lines and columns count from 1.
  virtual ScreenInfo screen_info() = 0;
  virtual void put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) = 0;
  // The bytes of `text` as cells from `column` on along one line, the same
  // as put_cell for each in turn; the line holds them all.
  virtual void put_cell_run(int line, int column, std::string_view text, std::uint8_t attribute) {
    for (const char c : text) put_cell(line, column++, static_cast<std::uint8_t>(c), attribute);
  }
  virtual void set_cursor(int line, int column) = 0;
  virtual void cursor_shape(CursorShape shape) = 0;
  // Lines 2..24 move up by one; line 24 becomes blanks; line 25 is untouched.
  virtual void scroll_window(std::uint8_t attribute) = 0;
  virtual void blank_window(int first_line, int last_line, std::uint8_t attribute) = 0;

  // Never waits.
  virtual bool key_waiting() = 0;
  // The next queued key, removed from the queue. Only called when
  // key_waiting() is true.
  virtual KeyCode take_key() = 0;
  virtual void flush_keys() = 0;
  // Waits for one key and takes it, without echo.
  virtual KeyCode wait_key() = 0;
  // Sleeps until a key may be waiting (or something else, such as a resize,
  // needed attention). Costs no CPU while nothing happens. Callers loop on
  // key_waiting() around it; a spurious return is allowed.
  virtual void wait_for_input() = 0;
  // Pauses for about the given time; keys typed meanwhile stay queued.
  virtual void pause_ms(int milliseconds) = 0;

  // The console's own character output at the cursor: printable bytes are
  // put and the cursor advances (wrapping, scrolling the whole screen at the
  // bottom); 7 rings the bell; 13 and 10 move the cursor.
  virtual void console_char(std::uint8_t byte) = 0;

  virtual bool stream_is_console(Stream stream) = 0;
  // Whether standard input is a terminal in its own line mode, which has
  // already shown each line read from it, line end included, on standard
  // output.
  virtual bool stream_echoes_input() { return false; }
  // One byte of standard input, or nothing at its end.
  virtual std::optional<std::uint8_t> read_input_byte() = 0;
  // One byte to standard output; failures are ignored. Where standard
  // output is not the console the bytes may be gathered: they are sent
  // before every read of input and every wait, and at the end.
  virtual void write_output_byte(std::uint8_t byte) = 0;

  // Marks everything written so far to the screen as to be shown. It is
  // visible before the console next waits for anything or reads (key_waiting,
  // take_key, flush_keys, wait_key, wait_for_input, pause_ms,
  // read_input_byte), before show() returns, and when the console is given
  // back; a console may paint the frames between two such points as one.
  virtual void flush() = 0;
  // Makes everything written so far to the screen visible before returning:
  // called before a step that may block outside the console (a printer
  // write).
  virtual void show() { flush(); }

 protected:
  // Reports a loss to the handler, which does not return; returns when
  // there is no handler.
  void report_loss(ConsoleLoss loss) {
    if (loss_handler_ != nullptr) loss_handler_->console_lost(loss);
  }
  // For a console that hands some of its calls to another one.
  ConsoleLossHandler* loss_handler() const { return loss_handler_; }

 private:
  ConsoleLossHandler* loss_handler_ = nullptr;
};

}  // namespace talmoren
