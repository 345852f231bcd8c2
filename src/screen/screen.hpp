// The screen channel: the cursor with its column-81 state, the fit rule,
// line end, scrolling of lines 1..24, clear_screen with the key line, and the
// byte stream that replaces the screen when standard output is redirected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "numbers/numeric.hpp"
#include "numbers/text.hpp"
#include "screen/platform.hpp"

namespace talmoren {

// The fit rule shared by every print channel: true when an item of
// `length` characters must be preceded by a line end. A channel without a
// wrap (redirected output) can have more used than its width: then every
// non-empty item needs one.
inline bool needs_line_end_before(std::size_t used, std::size_t width, std::size_t length) {
  return used > 0 && length > 0 && (used >= width || length > width - used);
}

class Screen {
 public:
  // Takes the console's cursor as its own (line 25 counts as line 24) and
  // asks whether standard output is the console.
  explicit Screen(Console& console);

  // Print items and the line end on the screen channel.
  void write_text(const Text& text);
  void write_number(Single value);
  void end_line();
  void clear_screen();
  // Everything written so far shown on the console before returning.
  void show() { console_.show(); }

  // The bytes of a text without the fit rule (prompts, "? ").
  void write_unfitted(const Text& text);
  // With standard output redirected: the bytes to the stream only (the
  // column counter follows), the cursor staying where it is. Used for the
  // typed answer, which the line editor has already echoed. Nothing on the
  // console.
  void write_stream(const Text& text);
  // The typed answer has ended with its line end. When standard input is a
  // terminal that echoes it, the answer and its line end are already shown:
  // the next line end writes nothing to the stream.
  void stream_answer_ended();
  // One printable character at the cursor, as print output writes it.
  void put_char(std::uint8_t ch);
  // The bytes of `text` as put_char puts them one at a time; those that
  // fit on the cursor's line go to the console as one run.
  void put_chars(std::string_view text);
  // The line end of print output (scrolls from line 24).
  void line_end();
  // Lines 1..24 up by one, line 25 untouched.
  void scroll();
  // The cursor to column 1 of the next line, scrolling from line 24. Writes
  // nothing, to the cells or to redirected output.
  void next_line();

  int line() const { return line_; }
  int column() const { return column_; }  // 1..81
  // Used by the line editor when it moves the cursor itself.
  void set_position(int line, int column);
  // Shows the console's cursor where the model's stands (column 81 shows on
  // column 80).
  void sync_cursor();

  // Used count of the channel's current line (0..80).
  std::size_t used() const;

  bool key_line() const { return key_line_; }
  void toggle_key_line() { key_line_ = !key_line_; }

 private:
  // One print item: the fit rule, then its bytes.
  void write_item(const Text& text);
  // The end of every operation: cursor synced, mark hidden, output flushed.
  void finish();
  void take_pending_scroll();

  Console& console_;
  bool output_is_console_;
  int line_ = 1;
  int column_ = 1;
  int stream_column_ = 1;  // column counter of redirected output
  bool input_echoed_;      // standard input echoes itself on standard output
  bool line_end_echoed_ = false;
  bool key_line_ = false;
  bool scroll_pending_ = false;  // started on line 25: the first output scrolls
};

}  // namespace talmoren
