// A small program on the real terminal console, for the end-to-end tests and
// the measurements. It paints a known pattern (control-range symbols, the
// upper half of the code page, box lines, the last cell of the screen) and
// then, by mode:
//   pattern         waits for one key and ends
//   keys            shows each key's codes on line 22 until q is typed
//   wait            waits for ever, taking no keys (for the signal tests)
//   bench-wait F    waits for one key, then writes the CPU seconds used to F
//   bench-bytes F   writes to F the bytes sent for one typed character
// The screen the pattern must give is written out in the end-to-end test's
// fixture (fixtures/screen/demo_pattern.txt).
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "posix/terminal/terminal.hpp"

namespace {

using namespace talmoren;

struct Demo {
  TerminalConsole console;

  void put(int l, int c, std::uint8_t ch) { console.put_cell(l, c, ch, normal_attribute); }
  void text_at(int l, int c, const std::string& s) {
    for (char ch : s) put(l, c++, static_cast<std::uint8_t>(ch));
  }
  void teletype(const std::string& s) {
    for (char ch : s) console.console_char(static_cast<std::uint8_t>(ch));
  }

  void paint() {
    teletype("TERMINAL DEMO\r\n");
    for (int b = 1; b < 32; ++b) put(2, b, static_cast<std::uint8_t>(b));
    put(2, 32, 127);
    for (int b = 128; b < 208; ++b) put(3, b - 127, static_cast<std::uint8_t>(b));
    for (int b = 208; b < 256; ++b) put(4, b - 207, static_cast<std::uint8_t>(b));
    put(5, 1, 201);
    for (int c = 2; c < 80; ++c) put(5, c, 205);
    put(5, 80, 187);
    text_at(8, 1, "put_cell text on line 8");
    text_at(24, 1, "line 24");
    // The last cell of the screen: with autowrap on it would scroll.
    text_at(25, 71, "bottom end");
    console.set_cursor(9, 1);
    teletype("\r\n\r\n\r\nteletype \xdb\xb2\xb1\xb0 after three line ends");
    console.flush();
  }
};

double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void write_file(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text << '\n';
}

std::string key_text(KeyCode k) {
  return std::to_string(k.ch) + "," + std::to_string(k.scan);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "pattern";
  const char* result_path = argc > 2 ? argv[2] : nullptr;

  Demo demo;
  demo.paint();

  if (mode == "pattern") {
    demo.console.wait_key();
  } else if (mode == "keys") {
    // Line 22 shows how many keys came and the codes of the last one.
    std::string shown = "keys:";
    int count = 0;
    demo.console.cursor_shape(CursorShape::underline);
    for (;;) {
      demo.console.set_cursor(22, static_cast<int>(shown.size()) + 1);
      const KeyCode k = demo.console.wait_key();
      if (k == KeyCode{'q', 0}) break;
      shown = "key " + std::to_string(++count) + ": " + key_text(k);
      demo.console.blank_window(22, 22, normal_attribute);
      for (std::size_t i = 0; i < shown.size(); ++i) {
        demo.console.put_cell(22, static_cast<int>(i) + 1, static_cast<std::uint8_t>(shown[i]),
                              normal_attribute);
      }
    }
  } else if (mode == "wait") {
    for (;;) {
      demo.console.wait_for_input();
      demo.console.flush_keys();
    }
  } else if (mode == "bench-wait" && result_path != nullptr) {
    const double before = cpu_seconds();
    demo.console.wait_key();
    const double used = cpu_seconds() - before;
    demo.console.restore();
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", used);
    write_file(result_path, text);
  } else if (mode == "bench-bytes" && result_path != nullptr) {
    // The line editor's case: the underline cursor waits at a cell, a
    // character is typed there and the cursor moves one cell on.
    demo.console.cursor_shape(CursorShape::underline);
    demo.console.set_cursor(10, 20);
    demo.console.flush();
    const auto before = demo.console.bytes_sent();
    demo.console.put_cell(10, 20, 'x', normal_attribute);
    demo.console.set_cursor(10, 21);
    demo.console.flush();
    const auto shown_cursor = demo.console.bytes_sent() - before;
    // The same with the cursor hidden, as while print output is written.
    demo.console.cursor_shape(CursorShape::hidden);
    demo.console.flush();
    const auto before_hidden = demo.console.bytes_sent();
    demo.console.put_cell(10, 21, 'y', normal_attribute);
    demo.console.flush();
    const auto hidden_cursor = demo.console.bytes_sent() - before_hidden;
    demo.console.restore();
    write_file(result_path, std::to_string(shown_cursor) + " " + std::to_string(hidden_cursor));
  } else {
    demo.console.restore();
    std::fprintf(stderr, "terminal_demo: unknown mode %s\n", mode.c_str());
    return 2;
  }
  demo.console.restore();
  return 0;
}
