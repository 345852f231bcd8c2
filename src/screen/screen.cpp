#include "screen/screen.hpp"

#include <algorithm>

#include "numbers/number_text.hpp"
#include "screen/control_bytes.hpp"

namespace talmoren {

Screen::Screen(Console& console)
    : console_(console),
      output_is_console_(console.stream_is_console(Stream::output)),
      input_echoed_(console.stream_echoes_input()) {
  const ScreenInfo info = console_.screen_info();
  line_ = std::clamp(info.cursor_line, 1, screen_lines);
  column_ = std::clamp(info.cursor_column, 1, screen_columns);
  if (line_ > scroll_last_line) {
    // Print output never reaches line 25: the cursor counts as being on
    // line 24, and the first output scrolls the scroll area once.
    line_ = scroll_last_line;
    scroll_pending_ = true;
  }
}

std::size_t Screen::used() const {
  const int column = output_is_console_ ? column_ : stream_column_;
  return static_cast<std::size_t>(column - 1);
}

void Screen::finish() {
  sync_cursor();
  console_.cursor_shape(CursorShape::hidden);
  console_.flush();
}

void Screen::write_item(const Text& text) {
  if (needs_line_end_before(used(), screen_columns, text.size())) line_end();
  put_chars(text);
}

void Screen::write_text(const Text& text) {
  write_item(text);
  finish();
}

void Screen::write_number(Single value) {
  write_item(number_text(value) + ' ');
  finish();
}

void Screen::end_line() {
  line_end();
  finish();
}

void Screen::write_unfitted(const Text& text) {
  put_chars(text);
  finish();
}

void Screen::write_stream(const Text& text) {
  if (output_is_console_) return;
  if (!input_echoed_) {
    for (char c : text) console_.write_output_byte(static_cast<std::uint8_t>(c));
  }
  stream_column_ += static_cast<int>(text.size());
}

void Screen::stream_answer_ended() {
  line_end_echoed_ = !output_is_console_ && input_echoed_;
}

void Screen::take_pending_scroll() {
  if (!scroll_pending_) return;
  scroll_pending_ = false;
  scroll();
}

// With standard output redirected the bytes go to the stream, and the
// cursor still moves as it would on the screen, writing no cell: the echo of
// typed answers, which stays on the console, then lands where it would
// stand beside its prompt.
void Screen::put_char(std::uint8_t ch) {
  line_end_echoed_ = false;
  if (!output_is_console_) {
    console_.write_output_byte(ch);
    ++stream_column_;
  }
  take_pending_scroll();
  if (column_ > screen_columns) next_line();
  if (output_is_console_) console_.put_cell(line_, column_, ch, normal_attribute);
  ++column_;
}

void Screen::put_chars(std::string_view text) {
  while (!text.empty()) {
    if (!output_is_console_ || scroll_pending_ || column_ > screen_columns) {
      put_char(static_cast<std::uint8_t>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    const std::size_t run =
        std::min(text.size(), static_cast<std::size_t>(screen_columns - column_ + 1));
    line_end_echoed_ = false;
    console_.put_cell_run(line_, column_, text.substr(0, run), normal_attribute);
    column_ += static_cast<int>(run);
    text.remove_prefix(run);
  }
}

void Screen::line_end() {
  if (!output_is_console_) {
    if (!line_end_echoed_) {
      console_.write_output_byte(ctl::cr);
      console_.write_output_byte(ctl::lf);
    }
    line_end_echoed_ = false;
    stream_column_ = 1;
  }
  next_line();
}

void Screen::next_line() {
  if (scroll_pending_) {
    // The cursor stood below the scroll area: one scroll brings it to the
    // start of line 24.
    take_pending_scroll();
  } else if (line_ >= scroll_last_line) {
    scroll();
    line_ = scroll_last_line;
  } else {
    ++line_;
  }
  column_ = 1;
}

void Screen::scroll() {
  console_.scroll_window(normal_attribute);
}

void Screen::clear_screen() {
  console_.blank_window(1, scroll_last_line, normal_attribute);
  if (key_line_) {
    // "1" and seven blanks, "2" and seven blanks, ... "10" and six blanks.
    for (int n = 1; n <= 10; ++n) {
      const Text label = std::to_string(n);
      const int first = (n - 1) * 8 + 1;
      for (int i = 0; i < 8; ++i) {
        const auto ch = static_cast<std::uint8_t>(
            static_cast<std::size_t>(i) < label.size() ? label[static_cast<std::size_t>(i)] : ' ');
        console_.put_cell(screen_lines, first + i, ch, normal_attribute);
      }
    }
  } else {
    console_.blank_window(screen_lines, screen_lines, normal_attribute);
  }
  line_ = 1;
  column_ = 1;
  scroll_pending_ = false;
  finish();
}

void Screen::set_position(int line, int column) {
  line_ = std::clamp(line, 1, scroll_last_line);
  column_ = std::clamp(column, 1, screen_columns + 1);
  scroll_pending_ = false;
}

void Screen::sync_cursor() {
  console_.set_cursor(line_, std::min(column_, screen_columns));
}

}  // namespace talmoren
