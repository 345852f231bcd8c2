#include "posix/terminal/terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "posix/printer/linux_printer.hpp"
#include "posix/terminal/fake_terminal.hpp"
#include "support/test_clock.hpp"

namespace talmoren {
namespace {

using test_clock::scaled;
using test_clock::scaled_ms;
using test_clock::scaled_seconds;

// Runs the body with standard input and output replaced by the given
// descriptors, and puts them back afterwards.
template <typename Body>
void with_streams(int input, int output, Body body) {
  const int saved_in = ::dup(STDIN_FILENO);
  const int saved_out = ::dup(STDOUT_FILENO);
  ::dup2(input, STDIN_FILENO);
  ::dup2(output, STDOUT_FILENO);
  body();
  ::dup2(saved_in, STDIN_FILENO);
  ::dup2(saved_out, STDOUT_FILENO);
  ::close(saved_in);
  ::close(saved_out);
}

TEST(TerminalConsole, WithoutATerminalKeepsCellsAndUsesTheStreams) {
  int in_pipe[2], out_pipe[2];
  ASSERT_EQ(::pipe(in_pipe), 0);
  ASSERT_EQ(::pipe(out_pipe), 0);
  ASSERT_EQ(::write(in_pipe[1], "ab", 2), 2);
  ::close(in_pipe[1]);
  bool screen = true, in_console = true, out_console = true, waiting = true;
  std::optional<std::uint8_t> b1, b2, b3;
  ScreenInfo info;
  KeyCode key;
  std::uint64_t sent = 1;
  long waited_ms = 0;
  with_streams(in_pipe[0], out_pipe[1], [&] {
    TerminalConsole console;
    screen = console.has_screen();
    in_console = console.stream_is_console(Stream::input);
    out_console = console.stream_is_console(Stream::output);
    console.put_cell(1, 1, 'Z', normal_attribute);
    console.console_char('Q');
    console.console_char(7);
    console.flush();
    info = console.screen_info();
    waiting = console.key_waiting();
    const auto start = std::chrono::steady_clock::now();
    key = console.wait_key();  // must not hang
    waited_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
    b1 = console.read_input_byte();
    b2 = console.read_input_byte();
    b3 = console.read_input_byte();
    console.write_output_byte('X');
    console.write_output_byte(7);
    sent = console.bytes_sent();
  });
  ::close(out_pipe[1]);
  char buffer[16];
  const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
  ::close(out_pipe[0]);
  ::close(in_pipe[0]);

  EXPECT_FALSE(screen);
  EXPECT_FALSE(in_console);
  EXPECT_FALSE(out_console);
  EXPECT_EQ(info.columns, 80);
  EXPECT_EQ(info.lines, 25);
  EXPECT_EQ(info.cursor_line, 1);
  EXPECT_EQ(info.cursor_column, 2);  // console_char moved it, the bell did not
  EXPECT_FALSE(waiting);
  EXPECT_LT(waited_ms, 1000);
  (void)key;
  EXPECT_EQ(b1, std::optional<std::uint8_t>('a'));
  EXPECT_EQ(b2, std::optional<std::uint8_t>('b'));
  EXPECT_EQ(b3, std::nullopt);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "X\a");
  EXPECT_EQ(sent, 0u);
}

// Standard output is gathered: a flush of the screen sends nothing, a read
// of input sends it all in one write first, and so does the end.
TEST(TerminalConsole, StandardOutputIsSentBeforeEachReadAndAtTheEnd) {
  int in_pipe[2], out_pipe[2];
  ASSERT_EQ(::pipe(in_pipe), 0);
  ASSERT_EQ(::pipe(out_pipe), 0);
  ASSERT_EQ(::write(in_pipe[1], "7", 1), 1);
  ::close(in_pipe[1]);
  ::fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  auto available = [&] {
    char buffer[64];
    const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  };
  std::string after_flush, after_read, after_end_of_input, at_the_end;
  with_streams(in_pipe[0], out_pipe[1], [&] {
    TerminalConsole console;
    for (char c : std::string("Q? ")) console.write_output_byte(static_cast<std::uint8_t>(c));
    console.flush();
    after_flush = available();
    (void)console.read_input_byte();
    after_read = available();
    console.write_output_byte('7');
    console.write_output_byte(13);
    (void)console.read_input_byte();  // the end of the input
    after_end_of_input = available();
    console.write_output_byte('X');
    console.flush();
    console.restore();
    at_the_end = available();
  });
  ::close(out_pipe[1]);
  ::close(out_pipe[0]);
  ::close(in_pipe[0]);
  EXPECT_EQ(after_flush, "");
  EXPECT_EQ(after_read, "Q? ");
  EXPECT_EQ(after_end_of_input, "7\r");
  EXPECT_EQ(at_the_end, "X");
}

// The console on a pseudo-terminal, in a child that has it as its
// controlling terminal. The child reports what it saw as one line of text.
struct PtyRun {
  std::string report;  // what the child wrote to the report pipe
  std::string screen;  // every byte the child sent to the terminal
  int status = -1;
  termios before{};  // the line settings before the child ran
  termios after{};   // and after it has gone
};

// Whether the line settings are the program's raw mode rather than a line
// mode.
bool is_raw(const termios& t) {
  return (t.c_lflag & (ECHO | ICANON | ISIG)) == 0;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag;
}

template <typename Child, typename Parent>
PtyRun run_on_pty(Child child, Parent parent) {
  PtyRun run;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed";
    return run;
  }
  int report[2];
  if (::pipe(report) != 0) return run;
  ::tcgetattr(slave, &run.before);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::close(report[0]);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    // The pseudo-terminal is an xterm-like one, whatever the terminal (or
    // none, as in a package build) the tests were started from.
    ::setenv("TERM", "xterm", 1);
    std::string text = child();
    [[maybe_unused]] auto w = ::write(report[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(slave);
  ::close(report[1]);
  if constexpr (std::is_invocable_v<Parent, int, std::string&, pid_t>) {
    parent(master, run.screen, pid);
  } else {
    parent(master, run.screen);
  }
  // Collect the rest of the output until the child has gone.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, scaled_ms(5000)) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    run.screen.append(buffer, static_cast<std::size_t>(n));
  }
  ::waitpid(pid, &run.status, 0);
  ::tcgetattr(master, &run.after);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0)
    run.report.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  ::close(master);
  return run;
}

// Reads what the child sends until `marker` has been seen (or 5 s pass,
// scaled by the machine).
void read_until(int master, std::string& screen, const std::string& marker) {
  const auto end = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(5));
  while (screen.find(marker) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    screen.append(buffer, static_cast<std::size_t>(n));
  }
}

// Reads what the child sends until the cell at line, column shows `glyph`
// (or 5 s pass, scaled by the machine).
void read_until_shown(int master, std::string& screen, int line, int column, char32_t glyph) {
  const auto end = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(5));
  for (;;) {
    FakeTerminal term(25, 80);
    term.feed(screen);
    if (term.at(line, column).glyph == glyph || std::chrono::steady_clock::now() > end) return;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    screen.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string key_text(KeyCode k) {
  return std::to_string(k.ch) + "," + std::to_string(k.scan);
}

TEST(TerminalConsole, OnATerminalRawModeKeysAndRestore) {
  const PtyRun run = run_on_pty(
      [] {
        termios before{};
        ::tcgetattr(STDIN_FILENO, &before);
        std::string r;
        {
          TerminalConsole console;
          termios raw{};
          ::tcgetattr(STDIN_FILENO, &raw);
          r += console.has_screen() ? "screen " : "no-screen ";
          r +=
              (raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 ? "lflag-raw " : "lflag-cooked ";
          r += (raw.c_iflag & (IXON | ICRNL)) == 0 ? "iflag-raw " : "iflag-cooked ";
          const ScreenInfo info = console.screen_info();
          r += std::to_string(info.cursor_line) + "," + std::to_string(info.cursor_column) + " ";
          console.put_cell(2, 3, 'R', normal_attribute);
          console.console_char('!');  // at the cursor, line 1 column 1
          console.console_char(7);
          // The parent types Up, a lone Esc, Ctrl-C, DEL and e acute; a
          // dot after each key tells it the key was taken.
          for (int i = 0; i < 5; ++i) {
            r += key_text(console.wait_key()) + " ";
            console.console_char('.');
            console.flush();
          }
          console.restore();
          console.restore();  // twice is harmless
        }
        termios after{};
        ::tcgetattr(STDIN_FILENO, &after);
        r += (before.c_lflag == after.c_lflag && before.c_iflag == after.c_iflag &&
              before.c_oflag == after.c_oflag)
                 ? "restored"
                 : "not-restored";
        return r;
      },
      [](int master, std::string& screen) {
        read_until(master, screen, "!");
        const char* keys[] = {"\x1b[A", "\x1b", "\x03", "\x7f", "\xc3\xa9"};
        int column = 2;
        for (const char* k : keys) {
          // Each key after the previous one was taken: the lone Esc must be
          // decided by its timeout, not by the next byte.
          ASSERT_GT(::write(master, k, std::strlen(k)), 0);
          read_until_shown(master, screen, 1, column++, U'.');
        }
      });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(run.report, "screen lflag-raw iflag-raw 1,1 0,72 27,0 3,0 8,0 130,0 restored");

  FakeTerminal term(25, 80);
  term.feed(run.screen);
  EXPECT_EQ(term.at(2, 3).glyph, U'R');
  EXPECT_EQ(term.at(1, 1).glyph, U'!');
  EXPECT_EQ(term.bells, 1);
  EXPECT_FALSE(term.alternate);
  EXPECT_TRUE(term.autowrap);
  EXPECT_TRUE(term.cursor_visible);
  EXPECT_EQ(term.sgr, "\x1b[0m");
}

// Giving the terminal back puts its cursor where the model's cursor stands,
// on a line of its own, so that what is written after the hand-back (the
// report once more, the shell's prompt) starts at column 1 on a terminal
// without an alternate screen too.
struct HandBackCase {
  const char* name;
  int line, column;  // the model's cursor
  int after_line;    // where the text written after the hand-back starts
};

void PrintTo(const HandBackCase& c, std::ostream* os) {
  *os << c.name;
}

class HandBack : public ::testing::TestWithParam<HandBackCase> {};

TEST_P(HandBack, LeavesTheCursorOnALineOfItsOwn) {
  const HandBackCase& c = GetParam();
  const PtyRun run = run_on_pty(
      [&c] {
        {
          TerminalConsole console;
          for (int l = 1; l <= 24; ++l) console.put_cell(l, 40, 'x', normal_attribute);
          console.set_cursor(c.line, c.column);
          console.cursor_shape(CursorShape::hidden);
          console.flush();
          console.restore();
        }
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "after", 5);
        return std::string();
      },
      [](int master, std::string& screen) { read_until(master, screen, "after"); });
  FakeTerminal term(25, 80);
  term.feed(run.screen);
  EXPECT_EQ(term.at(c.after_line, 1).glyph, U'a');
  EXPECT_EQ(term.line, c.after_line);
  EXPECT_EQ(term.column, 6);
}

// The console's own character output gathers its bytes: a report of many
// characters is sent as one frame at the flush, not a frame per byte, and
// the bell sounds after what was written before it.
TEST(TerminalConsole, ConsoleCharactersAreSentTogetherAtTheFlush) {
  const std::string report = "Division by zero in module TALMOREN\r\n";
  const PtyRun run = run_on_pty(
      [&report] {
        std::string r;
        TerminalConsole console;
        console.show();
        const std::uint64_t before = console.bytes_sent();
        for (char ch : report) console.console_char(static_cast<std::uint8_t>(ch));
        console.console_char(7);
        r += console.bytes_sent() == before ? "held " : "sent-early ";
        console.show();
        const std::uint64_t frame = console.bytes_sent() - before;
        // The text, one bell and at most a cursor move around it.
        r += frame >= report.size() - 2 + 1 && frame <= report.size() + 12
                 ? "one-frame"
                 : "frame-of-" + std::to_string(frame);
        console.restore();
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "after", 5);
        return r;
      },
      [](int master, std::string& screen) { read_until(master, screen, "after"); });
  EXPECT_EQ(run.report, "held one-frame");
  FakeTerminal term(25, 80);
  term.feed(run.screen);
  EXPECT_EQ(term.at(1, 1).glyph, U'D');
  EXPECT_EQ(term.bells, 1);
  const std::size_t text = run.screen.find("TALMOREN");
  const std::size_t bell = run.screen.find('\a');
  ASSERT_NE(text, std::string::npos);
  EXPECT_GT(bell, text) << "the bell after the text written before it";
}

// Writes `text` into the console's cells from line, column on.
void put_text(TerminalConsole& console, int line, int column, std::string_view text) {
  for (char ch : text) console.put_cell(line, column++, static_cast<std::uint8_t>(ch), 7);
}

// A cleared screen written again with the same banner and prompt costs only
// what changed: a flush marks the frame, and the frames up to the next look
// at the keys go out as one.
TEST(TerminalConsole, FlushedFramesBeforeAWaitAreSentAsOne) {
  const std::string banner = "GUYED TOWER CALCULATOR ------------- ENTER YOUR ANSWERS BELOW";
  const std::string prompt = "WIND SPEED (MPH).........................>? ";
  const PtyRun run = run_on_pty(
      [&] {
        TerminalConsole console;
        // The screen a menu key leaves: banner, an answered prompt, a result.
        put_text(console, 1, 1, banner);
        put_text(console, 3, 1, prompt + "80");
        put_text(console, 5, 1, "MAX. TENSION  IN   GUY WIRE ------- 352.4 LBS.");
        console.set_cursor(6, 1);
        console.show();
        const std::uint64_t before = console.bytes_sent();
        // The next cycle: cleared, then banner and prompt, each flushed.
        console.blank_window(1, 24, 7);
        console.set_cursor(1, 1);
        console.flush();
        put_text(console, 1, 1, banner);
        console.flush();
        put_text(console, 3, 1, prompt);
        console.set_cursor(3, static_cast<int>(prompt.size()) + 1);
        console.flush();
        const std::uint64_t held = console.bytes_sent() - before;
        // Looking at the keys paints nothing either (the line editor looks
        // before it shows its mark); the wait, or show(), sends the frame.
        (void)console.key_waiting();
        const std::uint64_t looked = console.bytes_sent() - before;
        console.show();
        const std::uint64_t frame = console.bytes_sent() - before;
        console.restore();
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "after", 5);
        return std::to_string(held) + " " + std::to_string(looked) + " " + std::to_string(frame);
      },
      [](int master, std::string& screen) { read_until(master, screen, "after"); });
  std::istringstream counts(run.report);
  std::uint64_t held = 0, looked = 0, frame = 0;
  ASSERT_TRUE(counts >> held >> looked >> frame) << run.report;
  EXPECT_EQ(held, 0U) << "nothing is sent before the keys are looked at";
  EXPECT_EQ(looked, 0U) << "nor when they are looked at";
  EXPECT_GT(frame, 0U);
  EXPECT_LE(frame, 30U) << run.report;
  FakeTerminal term(25, 80);
  term.feed(run.screen.substr(0, run.screen.find("after")));
  EXPECT_EQ(term.at(1, 1).glyph, U'G');
  EXPECT_EQ(term.at(3, 45).glyph, U' ') << "the answer erased";
  EXPECT_EQ(term.at(5, 1).glyph, U' ') << "the result erased";
}

INSTANTIATE_TEST_SUITE_P(Cursor, HandBack,
                         ::testing::Values(HandBackCase{"TopLeftOfAClearedScreen", 1, 1, 1},
                                           HandBackCase{"StartOfALineBelowAReport", 16, 1, 16},
                                           HandBackCase{"MiddleOfALineGoesToTheNext", 12, 45, 13}),
                         [](const ::testing::TestParamInfo<HandBackCase>& case_info) {
                           return case_info.param.name;
                         });

// What the console makes of the terminal and the streams it is given: the
// alternate screen only when the keys come from the terminal; a terminal that
// cannot address its cursor is used as redirected streams, in its own line
// mode, with no escape sequence at all.
struct TakeCase {
  const char* name;
  const char* term;  // nullptr: TERM unset
  bool input_from_file;
  std::string report;
  bool escapes;
  bool alternate;
};

void PrintTo(const TakeCase& c, std::ostream* os) {
  *os << c.name;
}

class TakingTheTerminal : public ::testing::TestWithParam<TakeCase> {};

TEST_P(TakingTheTerminal, FollowsTheStreamsAndTheTerminalKind) {
  const TakeCase& c = GetParam();
  const PtyRun run = run_on_pty(
      [&c] {
        if (c.term == nullptr) {
          ::unsetenv("TERM");
        } else {
          ::setenv("TERM", c.term, 1);
        }
        if (c.input_from_file) {
          const int null_fd = ::open("/dev/null", O_RDONLY);
          ::dup2(null_fd, STDIN_FILENO);
        }
        termios before{};
        ::tcgetattr(STDOUT_FILENO, &before);
        std::string r;
        {
          TerminalConsole console;
          termios during{};
          ::tcgetattr(STDOUT_FILENO, &during);
          r += console.has_screen() ? "screen" : "streams";
          r += console.uses_alternate_screen() ? " alternate" : " normal";
          r += console.stream_is_console(Stream::input) ? " in-console" : " in-stream";
          r += console.stream_is_console(Stream::output) ? " out-console" : " out-stream";
          r += console.stream_echoes_input() ? " echoed" : "";
          r += during.c_lflag == before.c_lflag ? " line-mode" : " raw";
          console.put_cell(1, 1, 'c', normal_attribute);
          for (char ch : std::string("text\r\n")) {
            console.write_output_byte(static_cast<std::uint8_t>(ch));
          }
          console.flush();
          console.restore();
        }
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "end", 3);
        return r;
      },
      [](int master, std::string& screen) { read_until(master, screen, "end"); });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(run.report, c.report);
  EXPECT_EQ(run.screen.find('\x1b') != std::string::npos, c.escapes) << run.screen;
  EXPECT_EQ(run.screen.find("\x1b[?1049h") != std::string::npos, c.alternate);
  EXPECT_NE(run.screen.find("text"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TakingTheTerminal,
    ::testing::Values(
        TakeCase{"KeysFromTheTerminal", "xterm", false,
                 "screen alternate in-console out-console raw", true, true},
        TakeCase{"AnswersFromAFile", "xterm", true, "screen normal in-stream out-console raw", true,
                 false},
        TakeCase{"DumbTerminal", "dumb", false,
                 "streams normal in-stream out-stream echoed line-mode", false, false},
        TakeCase{"EmptyTerm", "", false, "streams normal in-stream out-stream echoed line-mode",
                 false, false},
        TakeCase{"NoTerm", nullptr, false, "streams normal in-stream out-stream echoed line-mode",
                 false, false},
        TakeCase{"DumbTerminalAnswersFromAFile", "dumb", true,
                 "streams normal in-stream out-stream line-mode", false, false}),
    [](const ::testing::TestParamInfo<TakeCase>& case_info) { return case_info.param.name; });

// Ends the key wait of a test by throwing what the console reported.
class ThrowingLossHandler final : public ConsoleLossHandler {
 public:
  [[noreturn]] void console_lost(ConsoleLoss loss) override { throw loss; }
};

// A terminal that has gone (its other side closed) is reported to the loss
// handler, also when the hang-up signal is ignored: the key wait ends
// instead of waking for ever.
TEST(TerminalConsole, AGoneTerminalEndsTheKeyWait) {
  const PtyRun run = run_on_pty(
      [] {
        ::signal(SIGHUP, SIG_IGN);
        ::alarm(scaled_seconds(10));  // the old behaviour: waiting for ever
        TerminalConsole console;
        ThrowingLossHandler loss;
        console.set_loss_handler(&loss);
        console.put_cell(1, 1, '!', normal_attribute);
        console.flush();
        try {
          for (;;) {
            if (console.key_waiting()) (void)console.take_key();
            console.wait_for_input();
          }
        } catch (ConsoleLoss lost) {
          return std::string(lost == ConsoleLoss::terminal_gone ? "terminal gone" : "other");
        }
      },
      [](int master, std::string& screen) {
        read_until(master, screen, "!");
        // The other side goes: the master is closed (and its number reused).
        const int null_fd = ::open("/dev/null", O_RDONLY);
        ::dup2(null_fd, master);
        ::close(null_fd);
      });
  ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
  EXPECT_EQ(run.report, "terminal gone");
}

// A stop that the kernel discards (the process group is orphaned: its only
// process leads its session) leaves the terminal taken, not cooked.
TEST(TerminalConsole, ADiscardedStopKeepsTheTerminal) {
  const PtyRun run = run_on_pty(
      [] {
        std::string r;
        TerminalConsole console;
        ::raise(SIGTSTP);
        console.pause_ms(1);  // the stop is served in the console's wait
        termios now{};
        ::tcgetattr(STDIN_FILENO, &now);
        r += (now.c_lflag & (ECHO | ICANON | ISIG)) == 0 ? "raw" : "cooked";
        console.restore();
        return r;
      },
      [](int, std::string&) {});
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(run.report, "raw");
}

// The child's side of the stop tests: a console showing "!" that shows
// each key on line 2, one column further each time, until the key q comes;
// it reports whether the terminal was in raw mode then. A terminal left in
// line mode would hold the keys back for ever: a minute (scaled by the
// machine) without a key ends the child, each key starts that minute anew.
std::string wait_for_q_on_a_console() {
  const unsigned keyless = scaled_seconds(60);
  ::alarm(keyless);
  TerminalConsole console;
  console.put_cell(1, 1, '!', normal_attribute);
  console.flush();
  int column = 1;
  for (KeyCode key = console.wait_key(); key.ch != 'q'; key = console.wait_key()) {
    ::alarm(keyless);
    console.put_cell(2, column++, key.ch, normal_attribute);
  }
  termios now{};
  ::tcgetattr(STDIN_FILENO, &now);
  const std::string r = is_raw(now) ? "raw" : "cooked";
  console.restore();
  return r;
}

// Reads what the child has sent so far, without waiting.
void drain(int master, std::string& screen) {
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    screen.append(buffer, static_cast<std::size_t>(n));
  }
}

// Waits up to 5 s (scaled by the machine), reading the child's output,
// until the line is in raw mode and `marker` was sent after `from`; true
// when it came.
bool wait_taken_again(int master, std::string& screen, std::size_t from, char marker) {
  const auto end = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(5));
  for (;;) {
    drain(master, screen);
    termios now{};
    ::tcgetattr(master, &now);
    if (is_raw(now) && screen.find(marker, from) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    pollfd p{master, POLLIN, 0};
    ::poll(&p, 1, 20);
  }
}

// A stop that no handler sees (SIGSTOP), during which the shell puts the
// line back into its own mode: the continue takes the program's modes again
// and repaints the screen.
TEST(TerminalConsole, AContinueAfterAnUncatchableStopTakesTheTerminalAgain) {
  bool taken_again = false;
  const PtyRun run =
      run_on_pty(wait_for_q_on_a_console, [&](int master, std::string& screen, pid_t pid) {
        read_until(master, screen, "!");
        ::kill(pid, SIGSTOP);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        termios shell{};
        ::tcgetattr(master, &shell);
        shell.c_lflag |= ECHO | ICANON | ISIG;
        shell.c_iflag |= ICRNL;
        shell.c_oflag |= OPOST;
        ::tcsetattr(master, TCSANOW, &shell);
        const std::size_t before_continue = screen.size();
        ::kill(pid, SIGCONT);
        taken_again = wait_taken_again(master, screen, before_continue, '!');
        ASSERT_EQ(::write(master, "q", 1), 1);
      });
  EXPECT_TRUE(taken_again) << "raw mode and a repaint after the continue";
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(run.report, "raw");
  EXPECT_TRUE(same_settings(run.before, run.after));
}

// Reads the child's output until `shown` holds for it, as long as the child
// keeps sending: false once nothing new came for `quiet` (the child is
// stuck; scaled by the machine), or after ten times that in all.
template <typename Shown>
bool wait_while_sending(int master, std::string& screen, Shown shown,
                        std::chrono::milliseconds quiet) {
  const auto start = std::chrono::steady_clock::now();
  auto last_news = start;
  for (;;) {
    const std::size_t before = screen.size();
    drain(master, screen);
    const auto now = std::chrono::steady_clock::now();
    if (screen.size() != before) last_news = now;
    if (shown(screen)) return true;
    if (now - last_news > quiet || now - start > 10 * quiet) return false;
    pollfd p{master, POLLIN, 0};
    ::poll(&p, 1, 20);
  }
}

// Stops, continues and resizes sent as fast as they go, to a program whose
// stops the kernel discards (an orphaned process group): no continue is
// lost, so afterwards the program holds the terminal, in raw mode on the
// alternate screen, and gives it back at the end. After each storm a key
// is typed; once the program has shown it, every signal of the storm has
// been handled. The program works through a storm at its machine's pace,
// sending as it goes; only a program that stops sending without showing
// the key (its terminal given back and never taken again) fails.
TEST(TerminalConsole, AStormOfStopsAndContinuesLeavesTheTerminalTaken) {
  // A lost continue shows in about one storm in three: enough of them that
  // one shows it, and the first that does ends the test.
  constexpr int rounds = 20;
  int taken_after = 0;
  const PtyRun run =
      run_on_pty(wait_for_q_on_a_console, [&](int master, std::string& screen, pid_t pid) {
        read_until(master, screen, "!");
        for (int round = 0; round < rounds; ++round) {
          for (int i = 0; i < 300; ++i) {
            ::kill(pid, SIGTSTP);
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGWINCH);
            if (i % 20 == 0) drain(master, screen);
          }
          ASSERT_EQ(::write(master, "x", 1), 1);
          auto key_shown = [round](const std::string& sent) {
            FakeTerminal shown(25, 80);
            shown.feed(sent);
            return shown.at(2, round + 1).glyph == U'x';
          };
          (void)wait_while_sending(master, screen, key_shown, scaled(std::chrono::seconds(5)));
          FakeTerminal term(25, 80);
          term.feed(screen);
          termios now{};
          ::tcgetattr(master, &now);
          if (term.at(2, round + 1).glyph != U'x' || !is_raw(now) || !term.alternate) break;
          ++taken_after;
        }
        // A child whose terminal was left given back never sees the q: it
        // ends here, not by its own alarm a minute later.
        if (taken_after < rounds) ::kill(pid, SIGKILL);
        ASSERT_EQ(::write(master, "q", 1), 1);
      });
  EXPECT_EQ(taken_after, rounds) << "storms after which the key was shown, raw, on the alternate "
                                    "screen";
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(run.report, "raw");
  EXPECT_TRUE(same_settings(run.before, run.after));
}

// The child's side as a job of a shell: the session's leader stands for the
// shell and runs `job` in a process group of its own, the terminal's
// foreground job, so that its stops are real (its group is not orphaned, the
// shell being in the session); the shell waits, stops included, until the
// job has gone, and reports what the job reported. At each stop the shell
// calls `at_stop` with the job's pid and its wait status.
void job_stopped(pid_t, int) {}

template <typename Job, typename AtStop = decltype(&job_stopped)>
auto as_a_job(Job job, AtStop at_stop = &job_stopped) {
  return [job, at_stop] {
    int report[2];
    if (::pipe(report) != 0) return std::string("no pipe");
    ::signal(SIGTTOU, SIG_IGN);  // the shell may hand the terminal on
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(report[0]);
      ::setpgid(0, 0);
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
      ::signal(SIGTTOU, SIG_DFL);
      const std::string text = job();
      [[maybe_unused]] auto w = ::write(report[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(report[1]);
    ::setpgid(pid, pid);
    ::tcsetpgrp(STDIN_FILENO, pid);
    int status = 0;
    while (::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) at_stop(pid, status);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(report[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    return text;
  };
}

// A job stopped and continued at once, again and again: the continue may
// come while the program gives the terminal back for the stop, before the
// stop itself; it overtakes the stop, and the job goes on (a job that stopped
// after its continue would stay stopped for ever). After each burst a key
// is typed; the job shows it, in raw mode on the alternate screen.
//
// A program that took the stop in a handler and then raised one of its own
// lost such a continue: one sent between the handler's look at the
// continues and its raise is discarded by the kernel when the raise
// generates the stop, and the job stays stopped (state T, in about four
// runs in five). With its stops discarded (an orphaned group, as in the
// storm test above) the race cannot show.
TEST(TerminalConsole, AContinueThatOvertakesTheStopLeavesTheJobRunning) {
  constexpr int rounds = 20;
  int shown_after = 0;
  const PtyRun run =
      run_on_pty(as_a_job(wait_for_q_on_a_console), [&](int master, std::string& screen) {
        read_until(master, screen, "!");
        const pid_t job = ::tcgetpgrp(master);
        ASSERT_GT(job, 0);
        for (int round = 0; round < rounds; ++round) {
          for (int i = 0; i < 50; ++i) {
            ::kill(job, SIGTSTP);
            // Mostly the continue at once; now and then a little later,
            // while the job gives the terminal back or once it has stopped.
            constexpr useconds_t gaps[] = {30, 100, 1000};
            if (i % 10 == 9) ::usleep(gaps[(i / 10 + round) % 3]);
            ::kill(job, SIGCONT);
          }
          ASSERT_EQ(::write(master, "x", 1), 1);
          auto key_shown = [round](const std::string& sent) {
            FakeTerminal shown(25, 80);
            shown.feed(sent);
            return shown.at(2, round + 1).glyph == U'x';
          };
          (void)wait_while_sending(master, screen, key_shown, scaled(std::chrono::seconds(5)));
          FakeTerminal term(25, 80);
          term.feed(screen);
          termios now{};
          ::tcgetattr(master, &now);
          if (term.at(2, round + 1).glyph != U'x' || !is_raw(now) || !term.alternate) break;
          ++shown_after;
        }
        // A job left stopped never sees the q: it ends here.
        if (shown_after < rounds) ::kill(job, SIGKILL);
        ASSERT_EQ(::write(master, "q", 1), 1);
      });
  EXPECT_EQ(shown_after, rounds) << "bursts after which the key was shown, raw, on the alternate "
                                    "screen";
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(run.report, "raw");
  EXPECT_TRUE(same_settings(run.before, run.after));
}

// A job continued in the background (the shell kept the terminal at its
// stop, as a shell's bg does) leaves the terminal to the shell, in the
// shell's mode; continued again in the foreground (fg) it takes it back.
// A job that took it in the background would be stopped by SIGTTOU there:
// the shell then puts it in the foreground, so that the test ends and
// says so.
TEST(TerminalConsole, AContinueInTheBackgroundLeavesTheTerminalToTheShell) {
  const auto job = [] {
    TerminalConsole console;
    console.put_cell(1, 1, '!', normal_attribute);
    console.show();
    ::raise(SIGTSTP);
    console.pause_ms(1);  // the stop is served in the wait: it returns once continued
    termios background{};
    ::tcgetattr(STDIN_FILENO, &background);
    const bool foreground_then = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
    // fg: the job made the foreground job (as the shell would), continued.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
    ::raise(SIGCONT);
    termios foreground{};
    ::tcgetattr(STDIN_FILENO, &foreground);
    console.restore();
    return std::string(foreground_then ? "foreground " : "background ") +
           (is_raw(background) ? "raw" : "cooked") + ", then " +
           (is_raw(foreground) ? "raw" : "cooked");
  };
  const auto shell = [](pid_t pid, int status) {
    if (WSTOPSIG(status) == SIGTTOU) {
      [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, "TTOU", 4);
      ::tcsetpgrp(STDIN_FILENO, pid);
    } else {
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());  // the shell keeps the terminal
    }
    ::kill(pid, SIGCONT);
  };
  const PtyRun run = run_on_pty(as_a_job(job, shell), [](int master, std::string& screen) {
    read_until(master, screen, "!");
  });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(run.report, "background cooked, then raw");
  EXPECT_EQ(run.screen.find("TTOU"), std::string::npos) << "stopped by SIGTTOU in the background";
  EXPECT_TRUE(same_settings(run.before, run.after));
}

// A stop that comes where the program does not wait for a key (a print
// under way, the end) waits for it, and one still waiting at the end acts
// once the terminal is given back: the shell finds its own modes then.
TEST(TerminalConsole, AStopThatComesOutsideAWaitActsOnceTheTerminalIsGivenBack) {
  const auto job = [] {
    TerminalConsole console;
    console.put_cell(1, 1, '!', normal_attribute);
    console.show();
    ::raise(SIGTSTP);
    termios before_the_end{};
    ::tcgetattr(STDIN_FILENO, &before_the_end);
    console.restore();  // stops here
    return std::string(is_raw(before_the_end) ? "raw" : "cooked") + " until the end";
  };
  const auto shell = [](pid_t pid, int) {
    termios now{};
    ::tcgetattr(STDIN_FILENO, &now);
    const std::string seen = is_raw(now) ? "[stopped raw]" : "[stopped cooked]";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, seen.data(), seen.size());
    ::kill(pid, SIGCONT);
  };
  const PtyRun run = run_on_pty(as_a_job(job, shell), [](int master, std::string& screen) {
    read_until(master, screen, "]");
  });
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(run.report, "raw until the end");
  EXPECT_NE(run.screen.find("[stopped cooked]"), std::string::npos) << run.screen;
  EXPECT_EQ(run.screen.find("[stopped raw]"), std::string::npos);
  EXPECT_TRUE(same_settings(run.before, run.after));
}

// A printer on the program's own terminal (LPT1=/dev/tty) found the line in
// the program's raw mode when it opened it; a fatal signal after a print
// must still leave the line as it was before the program.
TEST(TerminalConsole, AFatalSignalLeavesAPrinterOnTheTerminalAsBeforeTheProgram) {
  const PtyRun run = run_on_pty(
      [] {
        ::setenv("LPT1", "/dev/tty", 1);
        TerminalConsole::set_fatal_signal_cleanup(LinuxPrinterDevice::restore_after_signal);
        TerminalConsole console;
        LinuxPrinterDevice printer;
        printer.open();
        printer.write_byte('P');
        ::raise(SIGTERM);
        return std::string("not ended");
      },
      [](int master, std::string& screen) { read_until(master, screen, "P"); });
  ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status << " " << run.report;
  EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
  EXPECT_FALSE(is_raw(run.after));
  EXPECT_TRUE(same_settings(run.before, run.after));
}

// A signal while the terminal's output is suspended still ends the process
// with that signal: the handler's writes do not wait for the output.
struct SuspendedCase {
  const char* name;
  int sig;
  bool during_restore;  // the signal comes while restore() waits for the output
};

void PrintTo(const SuspendedCase& c, std::ostream* os) {
  *os << c.name;
}

class SuspendedOutput : public ::testing::TestWithParam<SuspendedCase> {};

TEST_P(SuspendedOutput, TheSignalEndsTheProcess) {
  const SuspendedCase& c = GetParam();
  const PtyRun run = run_on_pty(
      [&c] {
        ::alarm(scaled_seconds(10));  // the old behaviour: blocked in the handler for ever
        TerminalConsole console;
        console.put_cell(1, 1, '!', normal_attribute);
        console.flush();
        ::tcflow(STDOUT_FILENO, TCOOFF);
        if (!c.during_restore) {
          ::raise(c.sig);
          return std::string("not ended");
        }
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = c.sig;
        timer_t timer{};
        itimerspec when{};
        when.it_value.tv_nsec = 200'000'000;
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 ||
            ::timer_settime(timer, 0, &when, nullptr) != 0) {
          return std::string("no timer");
        }
        console.put_cell(2, 1, '?', normal_attribute);
        console.restore();  // waits for the suspended output
        return std::string("restore returned");
      },
      [](int master, std::string& screen) { read_until(master, screen, "!"); });
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status << " " << run.report;
  EXPECT_EQ(WTERMSIG(run.status), c.sig);
}

INSTANTIATE_TEST_SUITE_P(Signals, SuspendedOutput,
                         ::testing::Values(SuspendedCase{"Term", SIGTERM, false},
                                           SuspendedCase{"Interrupt", SIGINT, false},
                                           SuspendedCase{"Hangup", SIGHUP, false},
                                           SuspendedCase{"TermDuringRestore", SIGTERM, true},
                                           SuspendedCase{"QuitDuringRestore", SIGQUIT, true}),
                         [](const ::testing::TestParamInfo<SuspendedCase>& case_info) {
                           return case_info.param.name;
                         });

// A fatal signal in a run without a terminal (both streams redirected) still
// runs the cleanup hook before the process ends with that signal; one the
// caller ignored stays ignored, and after restore() the hook is out of play.
int g_cleanup_pipe = -1;
void note_cleanup() {
  const char b = 'c';
  [[maybe_unused]] const ssize_t n = ::write(g_cleanup_pipe, &b, 1);
}

struct FatalSignalCase {
  const char* name;
  int sig;
  bool ignored_at_start;
  bool after_restore;
  bool expect_cleanup;
  bool expect_killed;
};

void PrintTo(const FatalSignalCase& c, std::ostream* os) {
  *os << c.name;
}

class FatalSignalCleanup : public ::testing::TestWithParam<FatalSignalCase> {};

TEST_P(FatalSignalCleanup, RunsTheHookAndEndsWithTheSignal) {
  const FatalSignalCase& c = GetParam();
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(report[0]);
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    if (c.ignored_at_start) ::signal(c.sig, SIG_IGN);
    g_cleanup_pipe = report[1];
    TerminalConsole::set_fatal_signal_cleanup(note_cleanup);
    {
      TerminalConsole console;
      if (c.after_restore) console.restore();
      ::raise(c.sig);
    }
    const char b = 'a';
    [[maybe_unused]] const ssize_t n = ::write(report[1], &b, 1);
    ::_exit(0);
  }
  ::close(report[1]);
  std::string seen;
  char buffer[16];
  ssize_t n;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0)
    seen.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);

  EXPECT_EQ(seen.find('c') != std::string::npos, c.expect_cleanup) << seen;
  if (c.expect_killed) {
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_EQ(seen.find('a'), std::string::npos);
  } else {
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(seen, "a");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FatalSignalCleanup,
    ::testing::Values(FatalSignalCase{"Term", SIGTERM, false, false, true, true},
                      FatalSignalCase{"Hangup", SIGHUP, false, false, true, true},
                      FatalSignalCase{"Interrupt", SIGINT, false, false, true, true},
                      FatalSignalCase{"Quit", SIGQUIT, false, false, true, true},
                      FatalSignalCase{"HangupIgnoredAtStart", SIGHUP, true, false, false, false},
                      FatalSignalCase{"TermAfterRestore", SIGTERM, false, true, false, true}),
    [](const ::testing::TestParamInfo<FatalSignalCase>& case_info) {
      return case_info.param.name;
    });

}  // namespace
}  // namespace talmoren
