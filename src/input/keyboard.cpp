/*
 * Asks prompted questions until an answer is accepted, and polls or waits for single keys. Number
 * and text input share one loop and differ only in the scanner they pass to it. The line editor
 * and the key poll read redirected input through the same ByteInput, so its line-end state carries
 * over between answers and menu keys.
 */
#include "input/keyboard.hpp"

#include <optional>

#include "numbers/numeric.hpp"
#include "numbers/scan.hpp"
#include "runtime/messages.hpp"
#include "screen/key_codes.hpp"

namespace talmoren {

Keyboard::Keyboard(Console& console, Screen& screen, ProgramEnds& ends)
    : console_(console), screen_(screen), ends_(ends), input_(console) {}

template <typename Scan>
auto Keyboard::input_item(const Text& prompt, Scan scan) {
  for (;;) {
    screen_.write_unfitted(prompt);
    screen_.write_unfitted("? ");
    const Text answer = read_answer_line();
    screen_.end_line();
    std::optional<std::uint8_t> fault;
    try {
      auto item = scan(answer);
      // The scanner must reach the end of the answer: stopping after 2 of 3 characters is a
      // refusal without a fault message.
      if (item.next == answer.size()) return item.value;
    } catch (const Fault& f) {
      fault = f.error_number;
    }
    // Refused: the message of the fault when there is one, then the
    // question again.
    screen_.end_line();
    if (fault) {
      screen_.write_text(Text(message_text(error_code(*fault))));
      screen_.end_line();
    }
    screen_.write_text(Text(message_text(msg::redo_from_start)));
    screen_.end_line();
  }
}

Single Keyboard::input_number(const Text& prompt) {
  return input_item(prompt, [](const Text& t) { return scan_number(t); });
}

Text Keyboard::input_text(const Text& prompt) {
  return input_item(prompt, [](const Text& t) { return scan_text(t); });
}

Text Keyboard::read_answer_line() {
  LineEditor editor(console_, screen_, ends_, input_);
  return editor.read();
}

bool poll_accepts_extended(std::uint8_t scan) {
  namespace sc = keys::scan;
  const auto in = [scan](std::uint8_t low, std::uint8_t high) {
    return scan >= low && scan <= high;
  };
  return scan == sc::ctrl_2 || in(sc::shift_tab, sc::alt_p) || in(sc::alt_a, sc::alt_l) ||
         in(sc::alt_z, sc::alt_m) || in(sc::f1, sc::f10) || in(sc::home, sc::page_up) ||
         scan == sc::left || scan == sc::right || in(sc::end, sc::alt_f12);
}

Text Keyboard::poll_console_key() {
  while (console_.key_waiting()) {
    const KeyCode key = console_.take_key();
    // Must come before the test for a nonzero code, which would return this value as a typed
    // character.
    if (key.ch == keys::dropped_char) return Text();
    if (key.ch != 0) return Text(1, static_cast<char>(key.ch));
    if (key.scan == keys::scan::ctrl_break) continue;  // poll once more
    if (!poll_accepts_extended(key.scan)) return Text();
    // The leading 0 keeps a scan code from being taken for a letter.
    return Text{'\0', static_cast<char>(key.scan)};
  }
  return Text();
}

Text Keyboard::poll_key() {
  if (console_.stream_is_console(Stream::input)) return poll_console_key();
  const std::optional<std::uint8_t> byte = input_.next();
  if (!byte) ends_.end_program();
  // Lets ByteInput skip the line end after this key, which would otherwise be read as an empty
  // answer to the next question.
  input_.key_taken(*byte);
  return Text(1, static_cast<char>(*byte));
}

Text Keyboard::wait_menu_key() {
  for (;;) {
    Text key = poll_key();
    // An ignored key also gives an empty text, so the loop polls again after each wait.
    if (!key.empty()) return key;
    console_.wait_for_input();
  }
}

}  // namespace talmoren
