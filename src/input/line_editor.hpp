// The line editor in which an answer is typed: the answer line with its
// cursor index and insert flag, the pending block of typed characters, the
// echo on the screen from the start position, and the key table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "numbers/text.hpp"
#include "runtime/program_end.hpp"
#include "screen/control_bytes.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"

namespace talmoren {

// Standard input read one byte at a time when it is not the console, with
// the line ends of answer files as people write them: the line feed of a
// CR LF pair is part of that line end, wherever it comes, and a line end
// (CR, LF or CR LF) right after a key of a key menu belongs to that key's
// line. Nothing is read ahead: a line end to be dropped is dropped when the
// next byte is asked for, so a writer that waits for the output before it
// sends more is never waited for.
class ByteInput {
 public:
  explicit ByteInput(Console& console) : console_(console) {}

  // The next byte, or nothing at the end of the input.
  std::optional<std::uint8_t> next();
  // A key menu took `key`: a line end that follows it is skipped with it
  // (a key that is itself a line end already ends its line).
  void key_taken(std::uint8_t key) { skip_line_end_ = key != ctl::cr && key != ctl::lf; }

 private:
  Console& console_;
  bool last_was_cr_ = false;
  bool skip_line_end_ = false;
};

// What a key does in the line editor.
enum class EditAction {
  type,  // the character joins the pending block
  nothing,
  end_answer,
  delete_left,
  tab,
  erase_line,
  line_feed,  // does nothing, but turns the insert flag off
  word_left,
  word_right,
  erase_to_end,
  to_start,
  to_end,
  toggle_insert,
  right,
  left,
  delete_under,
  toggle_key_line,
  break_key,
  beep,
};

EditAction edit_action(KeyCode key);

// A screen cell, line 1..24 and column 1..80.
struct CellPosition {
  int line;
  int column;
  friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

class LineEditor {
 public:
  static constexpr std::size_t pending_limit = 16;

  // `input` is used only when standard input is not the console.
  LineEditor(Console& console, Screen& screen, ProgramEnds& ends, ByteInput& input);

  // Reads one answer line and returns its whole text. Ends the program on a
  // break, and at the end of redirected input.
  Text read();

  // State, for tests and the fuzzer (valid from the start of read()).
  const Text& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  bool insert_mode() const { return insert_; }
  std::size_t pending() const { return pending_.size(); }
  CellPosition start() const { return {start_line_, start_column_}; }
  // The screen cell that shows character `index` of the text.
  CellPosition cell_of(std::size_t index) const;

 private:
  void begin();
  // Acts on one key; true when it ended the answer.
  bool act(KeyCode key, bool from_stream);
  bool act_stream_byte(std::uint8_t byte);
  // Carries out an action other than typing and the end of the answer on the
  // text and the cursor index.
  void apply(EditAction action);
  // Puts a block of typed characters into the text, or refuses it whole with
  // one beep when the text would pass 255 bytes.
  void put_block(const Text& block);
  void put_pending();
  // Brings the screen in line with the text and the cursor index.
  void echo();
  // Scrolls until the cell of `index` is inside the scroll area and, when it
  // is column 1 just past the end of the text, writes a blank there.
  CellPosition show_cell(std::size_t index);
  void show_mark();
  void hide_mark();
  // Moves the cursor to the end of the text on the screen (break and the end
  // of the input), writing the text to redirected output.
  void leave_at_end();
  Text end_answer();
  void beep();

  Console& console_;
  Screen& screen_;
  ProgramEnds& ends_;
  ByteInput& input_;

  Text text_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
  Text pending_;
  Text shown_;  // what the cells from the start position show
  int start_line_ = 1;
  int start_column_ = 1;
  bool mark_shown_ = false;
};

}  // namespace talmoren
