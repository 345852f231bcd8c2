// The console of byte streams: the dialogue's bytes are gathered and sent
// before every read and wait (never ahead of a key that nobody can type),
// input is read a byte at a time to its end, a reader that has gone is a
// lost console once, and the cells and cursor are kept though nothing
// shows them.
#include "streams/stream_console.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "screen/control_bytes.hpp"

namespace talmoren {
namespace {

// Byte streams in memory with a log of every call that reaches the outside:
// "read", "sent:<bytes>" for a flush that sends, "pause:<ms>". The reader
// may go away at the first send.
class LoggedStreams final : public ByteStreams {
 public:
  std::string input;
  std::size_t next = 0;
  std::string log;
  bool gone_after_flush = false;

  std::optional<std::uint8_t> read_byte() override {
    log += "read;";
    if (next == input.size()) return std::nullopt;
    return static_cast<std::uint8_t>(input[next++]);
  }
  int failure() const override { return gone ? 32 : 0; }
  bool reader_gone() const override { return gone; }
  void pause_ms(int milliseconds) override { log += "pause:" + std::to_string(milliseconds) + ";"; }

 private:
  void send(std::string_view bytes) override {
    log += "sent:" + std::string(bytes) + ";";
    if (gone_after_flush) gone = true;
  }

  bool gone = false;
};

class ThrowingLossHandler final : public ConsoleLossHandler {
 public:
  int reports = 0;
  [[noreturn]] void console_lost(ConsoleLoss loss) override {
    ++reports;
    throw loss;
  }
};

void write(Console& console, const std::string& bytes) {
  for (const char c : bytes) console.write_output_byte(static_cast<std::uint8_t>(c));
}

TEST(StreamConsole, OutputIsSentBeforeEachReadAndInputIsReadToItsEnd) {
  LoggedStreams streams;
  streams.input = "7\r";
  StreamConsole console(streams);
  write(console, "Q? ");
  console.flush();
  console.show();
  EXPECT_EQ(streams.log, "") << "a flush of the screen sends nothing";
  EXPECT_EQ(console.read_input_byte(), std::optional<std::uint8_t>('7'));
  write(console, "7");
  EXPECT_EQ(console.read_input_byte(), std::optional<std::uint8_t>('\r'));
  EXPECT_EQ(console.read_input_byte(), std::nullopt);
  EXPECT_EQ(console.read_input_byte(), std::nullopt) << "the end stays the end";
  write(console, "X\a");
  console.finish();
  EXPECT_EQ(streams.log, "sent:Q? ;read;sent:7;read;read;read;sent:X\a;");
}

// What each wait does: the key polls find nothing and send nothing, the
// key wait answers Enter at once, the waits send the output first.
TEST(StreamConsole, NoKeyComesAndTheWaitsSendTheOutputFirst) {
  struct Case {
    const char* name;
    void (*call)(StreamConsole&);
    const char* log;
  };
  const Case cases[] = {
      {"key_waiting", [](StreamConsole& c) { EXPECT_FALSE(c.key_waiting()); }, ""},
      {"take_key",
       [](StreamConsole& c) {
         EXPECT_EQ(c.take_key(), (KeyCode{0, 255}));
       },
       ""},
      {"flush_keys", [](StreamConsole& c) { c.flush_keys(); }, ""},
      {"wait_key",
       [](StreamConsole& c) {
         EXPECT_EQ(c.wait_key(), (KeyCode{ctl::cr, 0}));
       },
       ""},
      {"wait_for_input", [](StreamConsole& c) { c.wait_for_input(); }, "sent:A;pause:100;"},
      {"pause_ms", [](StreamConsole& c) { c.pause_ms(250); }, "sent:A;pause:250;"},
      {"pause_ms of none", [](StreamConsole& c) { c.pause_ms(0); }, "sent:A;"},
  };
  for (const Case& c : cases) {
    LoggedStreams streams;
    StreamConsole console(streams);
    write(console, "A");
    c.call(console);
    EXPECT_EQ(streams.log, c.log) << c.name;
  }
}

TEST(StreamConsole, AReaderThatHasGoneIsReportedOnce) {
  LoggedStreams streams;
  streams.input = "ab";
  streams.gone_after_flush = true;
  StreamConsole console(streams);
  ThrowingLossHandler handler;
  console.set_loss_handler(&handler);
  write(console, "Q");
  EXPECT_THROW(
      {
        try {
          (void)console.read_input_byte();
        } catch (ConsoleLoss loss) {
          EXPECT_EQ(loss, ConsoleLoss::reader_gone);
          throw;
        }
      },
      ConsoleLoss);
  EXPECT_EQ(console.read_input_byte(), std::optional<std::uint8_t>('a'));
  console.finish();
  EXPECT_EQ(handler.reports, 1);
  EXPECT_EQ(streams.log, "sent:Q;read;");
}

TEST(StreamConsole, KeepsTheCursorAsTheScreenWouldMoveIt) {
  LoggedStreams streams;
  StreamConsole console(streams);
  EXPECT_FALSE(console.stream_is_console(Stream::input));
  EXPECT_FALSE(console.stream_is_console(Stream::output));
  EXPECT_FALSE(console.stream_echoes_input());
  console.console_char('Q');
  console.console_char(ctl::bel);
  ScreenInfo info = console.screen_info();
  EXPECT_EQ(info.columns, 80);
  EXPECT_EQ(info.lines, 25);
  EXPECT_EQ(info.cursor_line, 1);
  EXPECT_EQ(info.cursor_column, 2) << "the bell does not move it";
  console.set_cursor(30, 0);
  info = console.screen_info();
  EXPECT_EQ(info.cursor_line, 25);
  EXPECT_EQ(info.cursor_column, 1);
  // At the bottom right the character scrolls the screen: the cursor
  // starts the last line again.
  console.set_cursor(25, 80);
  console.console_char('Z');
  info = console.screen_info();
  EXPECT_EQ(info.cursor_line, 25);
  EXPECT_EQ(info.cursor_column, 1);
  console.put_cell(0, 1, 'X', normal_attribute);  // outside: ignored, no fault
  console.blank_window(-3, 40, normal_attribute);
  console.scroll_window(normal_attribute);
  EXPECT_EQ(streams.log, "") << "nothing of the screen reaches the streams";
}

}  // namespace
}  // namespace talmoren
