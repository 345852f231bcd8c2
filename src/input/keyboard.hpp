// Keyboard input: prompted input with the line editor, the key poll and the
// bell. Keys come from the console; with standard input redirected, bytes
// come from the stream one at a time.
#pragma once

#include <cstdint>

#include "input/line_editor.hpp"
#include "numbers/numeric.hpp"
#include "numbers/text.hpp"
#include "runtime/program_end.hpp"
#include "screen/platform.hpp"
#include "screen/screen.hpp"

namespace talmoren {

class Keyboard {
 public:
  Keyboard(Console& console, Screen& screen, ProgramEnds& ends);

  // The prompt, "? ", one answer line and the line end; refused answers are
  // asked again until one is accepted.
  Single input_number(const Text& prompt);
  Text input_text(const Text& prompt);

  // The line editor.
  Text read_answer_line();

  // Never waits: the empty text when no key is waiting.
  Text poll_key();
  // Waits (without CPU) until poll_key gives a non-empty text.
  Text wait_menu_key();

 private:
  // One answer read and checked by `scan`; asked again until accepted.
  template <typename Scan>
  auto input_item(const Text& prompt, Scan scan);
  Text poll_console_key();

  Console& console_;
  Screen& screen_;
  ProgramEnds& ends_;
  ByteInput input_;
};

// Whether poll_key returns an extended key of this scan code (as the code 0
// followed by the scan code).
bool poll_accepts_extended(std::uint8_t scan);

}  // namespace talmoren
