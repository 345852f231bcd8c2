#include "input/line_editor.hpp"

#include <algorithm>

#include "screen/control_bytes.hpp"
#include "screen/key_codes.hpp"

namespace talmoren {

std::optional<std::uint8_t> ByteInput::next() {
  for (;;) {
    const std::optional<std::uint8_t> b = console_.read_input_byte();
    if (!b) return std::nullopt;
    const bool after_cr = last_was_cr_;
    last_was_cr_ = *b == ctl::cr;
    if (*b == ctl::lf && after_cr) continue;  // the second half of a CR LF line end
    if (skip_line_end_) {
      skip_line_end_ = false;
      if (*b == ctl::cr || *b == ctl::lf) continue;  // the end of the menu key's line
    }
    return b;
  }
}

namespace {

bool in(int v, int low, int high) {
  return v >= low && v <= high;
}

EditAction control_action(std::uint8_t ch) {
  using ctl::ctrl;
  switch (ch) {
    case ctrl('B'):
      return EditAction::word_left;
    case ctrl('C'):
      return EditAction::break_key;
    case ctrl('E'):
      return EditAction::erase_to_end;
    case ctrl('F'):
      return EditAction::word_right;
    case ctrl('G'):
    case ctrl('L'):
    case ctrl('^'):
    case ctrl('_'):
      return EditAction::beep;
    case ctl::bs:
      return EditAction::delete_left;
    case ctl::tab:
      return EditAction::tab;
    case ctl::lf:
      return EditAction::line_feed;
    case ctrl('K'):
      return EditAction::to_start;
    case ctl::cr:
      return EditAction::end_answer;
    case ctrl('N'):
      return EditAction::to_end;
    case ctrl('R'):
      return EditAction::toggle_insert;
    case ctrl('T'):
      return EditAction::toggle_key_line;
    case ctrl('U'):
    case ctl::esc:
      return EditAction::erase_line;
    case ctrl('\\'):
      return EditAction::right;
    case ctrl(']'):
      return EditAction::left;
    default:  // Ctrl-A, D, O, P, Q, S, V to Z: typed, the code is stored
      return EditAction::type;
  }
}

EditAction extended_action(std::uint8_t scan) {
  namespace sc = keys::scan;
  switch (scan) {
    case sc::ctrl_break:
      return EditAction::break_key;
    case sc::home:
      return EditAction::to_start;
    case sc::left:
      return EditAction::left;
    case sc::right:
      return EditAction::right;
    case sc::end:
      return EditAction::to_end;
    case sc::insert:
      return EditAction::toggle_insert;
    case sc::del:
      return EditAction::delete_under;
    case sc::ctrl_left:
      return EditAction::word_left;
    case sc::ctrl_right:
      return EditAction::word_right;
    case sc::ctrl_end:
      return EditAction::erase_to_end;
    case sc::up:
    case sc::down:
    case sc::ctrl_page_down:
    case sc::ctrl_home:
    case sc::ctrl_2:
    case sc::shift_tab:
    case sc::page_up:
    case sc::page_down:
    case sc::ctrl_prtsc:
    case sc::ctrl_page_up:
      return EditAction::beep;
    default:
      break;
  }
  // The Alt letters, Shift-, Ctrl- and Alt-F11 and F12, Shift-, Ctrl- and
  // Alt-F1 to F10, and Alt-1 to Alt-=.
  const int s = scan;
  if (in(s, sc::alt_q, sc::alt_p) || in(s, sc::alt_a, sc::alt_l) || in(s, sc::alt_z, sc::alt_m) ||
      in(s, sc::shift_f11, sc::alt_f12) || in(s, sc::shift_f1, sc::alt_f10) ||
      in(s, sc::alt_1, sc::alt_equals)) {
    return EditAction::beep;
  }
  // F1 to F12 and every other extended key: nothing, without a signal.
  return EditAction::nothing;
}

bool is_word_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return in(u, 'A', 'Z') || in(u, 'a', 'z') || in(u, '0', '9');
}

bool turns_insert_off(EditAction a) {
  switch (a) {
    case EditAction::word_left:
    case EditAction::break_key:
    case EditAction::erase_to_end:
    case EditAction::word_right:
    case EditAction::line_feed:
    case EditAction::to_start:
    case EditAction::end_answer:
    case EditAction::to_end:
    case EditAction::erase_line:
    case EditAction::right:
    case EditAction::left:
      return true;
    default:
      return false;
  }
}

}  // namespace

EditAction edit_action(KeyCode key) {
  if (key.ch == 0) return extended_action(key.scan);
  if (key.ch == keys::dropped_char) return EditAction::nothing;
  // A glyph typed as text is that character, whatever its code.
  if (key.ch < ctl::first_printable && !key.text) return control_action(key.ch);
  return EditAction::type;
}

LineEditor::LineEditor(Console& console, Screen& screen, ProgramEnds& ends, ByteInput& input)
    : console_(console), screen_(screen), ends_(ends), input_(input) {}

CellPosition LineEditor::cell_of(std::size_t index) const {
  const int offset = start_column_ - 1 + static_cast<int>(index);
  return {start_line_ + offset / screen_columns, offset % screen_columns + 1};
}

void LineEditor::begin() {
  text_.clear();
  cursor_ = 0;
  insert_ = false;
  pending_.clear();
  shown_.clear();
  mark_shown_ = false;
  if (screen_.column() > screen_columns) {
    // The prompt ended at column 80: the answer starts on the next line,
    // shown by writing a blank there. The blank is echo, so it goes to the
    // console's cells only, never to redirected output.
    screen_.next_line();
    console_.put_cell(screen_.line(), 1, ' ', normal_attribute);
  }
  start_line_ = screen_.line();
  start_column_ = screen_.column();
}

void LineEditor::beep() {
  console_.write_output_byte(ctl::bel);
}

void LineEditor::put_block(const Text& block) {
  if (block.empty()) return;
  const std::size_t new_length =
      insert_ ? text_.size() + block.size() : std::max(text_.size(), cursor_ + block.size());
  if (new_length > max_text_length) {
    beep();
    return;
  }
  if (insert_) {
    text_.insert(cursor_, block);
  } else {
    text_.replace(cursor_, std::min(block.size(), text_.size() - cursor_), block);
  }
  cursor_ += block.size();
}

void LineEditor::put_pending() {
  if (pending_.empty()) return;
  const Text block = std::move(pending_);
  pending_.clear();
  put_block(block);
}

CellPosition LineEditor::show_cell(std::size_t index) {
  CellPosition cell = cell_of(index);
  while (cell.line > scroll_last_line) {
    screen_.scroll();
    --start_line_;
    cell = cell_of(index);
  }
  if (index > 0 && index == text_.size() && cell.column == 1 && shown_.size() <= index) {
    // The mark never rests at column 81: it goes to column 1 of the next
    // line, and that cell is written.
    console_.put_cell(cell.line, cell.column, ' ', normal_attribute);
    shown_.push_back(' ');
  }
  return cell;
}

void LineEditor::echo() {
  // Every character, and the cell of the cursor index, inside the scroll
  // area first; the scroll moves the start position up with the text.
  if (!text_.empty()) show_cell(text_.size() - 1);
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (i < shown_.size() && shown_[i] == text_[i]) continue;
    const CellPosition c = cell_of(i);
    console_.put_cell(c.line, c.column, static_cast<std::uint8_t>(text_[i]), normal_attribute);
  }
  for (std::size_t i = text_.size(); i < shown_.size(); ++i) {
    if (shown_[i] == ' ') continue;
    const CellPosition c = cell_of(i);
    console_.put_cell(c.line, c.column, ' ', normal_attribute);
  }
  // The cells past the end are blank now, whether they showed text or not.
  const std::size_t known = std::max(shown_.size(), text_.size());
  shown_ = text_;
  shown_.resize(known, ' ');
  show_cell(cursor_);
}

void LineEditor::show_mark() {
  const CellPosition c = cell_of(cursor_);
  console_.cursor_shape(insert_ ? CursorShape::half_block : CursorShape::underline);
  console_.set_cursor(c.line, c.column);
  console_.flush();
  mark_shown_ = true;
}

void LineEditor::hide_mark() {
  if (!mark_shown_) return;
  console_.cursor_shape(CursorShape::hidden);
  mark_shown_ = false;
}

void LineEditor::leave_at_end() {
  put_pending();
  echo();
  hide_mark();
  const CellPosition end = show_cell(text_.size());
  screen_.set_position(end.line, end.column);
  // With standard output redirected, the transcript shows what was typed
  // before the end's own text.
  screen_.write_stream(text_);
  screen_.sync_cursor();
  console_.cursor_shape(CursorShape::hidden);
  console_.flush();
}

Text LineEditor::end_answer() {
  put_pending();
  echo();
  hide_mark();
  // The cursor goes to the end of the text, then back to the cell where it
  // stood: the line end starts from there.
  const std::size_t at = cursor_;
  show_cell(text_.size());
  const CellPosition back = cell_of(at);
  screen_.set_position(back.line, back.column);
  // The transcript of redirected output reads like the screen: the answer
  // after its prompt, then the line end.
  screen_.write_stream(text_);
  screen_.stream_answer_ended();
  screen_.sync_cursor();
  console_.cursor_shape(CursorShape::hidden);
  console_.flush();
  return text_;
}

bool LineEditor::act(KeyCode key, bool from_stream) {
  // From redirected input every byte from 32 up is typed, 253 included.
  const EditAction action =
      from_stream && key.ch >= ctl::first_printable ? EditAction::type : edit_action(key);
  if (action == EditAction::type) {
    pending_.push_back(static_cast<char>(key.ch));
    if (from_stream || pending_.size() >= pending_limit) {
      put_pending();
      echo();
    }
    return false;
  }
  // Keys act in the order pressed: what was typed before goes in first, and
  // is echoed before this key acts (the echo may scroll).
  if (!pending_.empty()) {
    put_pending();
    echo();
  }
  if (turns_insert_off(action)) insert_ = false;
  if (action == EditAction::end_answer) return true;
  apply(action);
  echo();
  return false;
}

void LineEditor::apply(EditAction action) {
  switch (action) {
    case EditAction::type:
    case EditAction::nothing:
    case EditAction::line_feed:
    case EditAction::end_answer:
      break;
    case EditAction::delete_left:
      if (cursor_ > 0) {
        --cursor_;
        text_.erase(cursor_, 1);
      } else if (!text_.empty()) {
        text_.erase(0, 1);
      }
      break;
    case EditAction::delete_under:
      if (cursor_ < text_.size()) text_.erase(cursor_, 1);
      break;
    case EditAction::tab:
      put_block(Text(8 - cursor_ % 8, ' '));
      break;
    case EditAction::erase_line:
      text_.clear();
      cursor_ = 0;
      break;
    case EditAction::erase_to_end:
      text_.resize(cursor_);
      break;
    case EditAction::to_start:
      cursor_ = 0;
      break;
    case EditAction::to_end:
      cursor_ = text_.size();
      break;
    case EditAction::left:
      if (cursor_ > 0) --cursor_;
      break;
    case EditAction::right:
      if (cursor_ < text_.size()) {
        ++cursor_;
      } else {
        put_block(" ");
      }
      break;
    case EditAction::word_left:
      while (cursor_ > 0 && !is_word_char(text_[cursor_ - 1])) --cursor_;
      while (cursor_ > 0 && is_word_char(text_[cursor_ - 1])) --cursor_;
      break;
    case EditAction::word_right:
      while (cursor_ < text_.size() && is_word_char(text_[cursor_])) ++cursor_;
      while (cursor_ < text_.size() && !is_word_char(text_[cursor_])) ++cursor_;
      break;
    case EditAction::toggle_insert:
      insert_ = !insert_;
      break;
    case EditAction::toggle_key_line:
      screen_.toggle_key_line();
      break;
    case EditAction::beep:
      beep();
      break;
    case EditAction::break_key:
      leave_at_end();
      console_.flush_keys();
      ends_.break_program();
  }
}

bool LineEditor::act_stream_byte(std::uint8_t byte) {
  switch (byte) {
    case 0:  // a byte 0 types the character 254
      return act(KeyCode{keys::stream_nul_char, 0}, true);
    case ctl::lf:  // a line feed ends the answer like a carriage return
      return act(KeyCode{ctl::cr, 0}, true);
    default:
      return act(KeyCode{byte, 0}, true);
  }
}

Text LineEditor::read() {
  begin();
  if (!console_.stream_is_console(Stream::input)) {
    for (;;) {
      const std::optional<std::uint8_t> byte = input_.next();
      if (!byte) {
        leave_at_end();
        ends_.fatal_error(err::input_past_end);
      }
      if (act_stream_byte(*byte)) return end_answer();
    }
  }
  for (;;) {
    if (!console_.key_waiting()) {
      put_pending();
      echo();
      show_mark();
      console_.wait_for_input();
      continue;
    }
    const KeyCode key = console_.take_key();
    hide_mark();
    if (act(key, false)) return end_answer();
  }
}

}  // namespace talmoren
