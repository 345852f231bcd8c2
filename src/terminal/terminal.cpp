#include "terminal/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/program_end.hpp"
#include "screen/cell_grid.hpp"
#include "terminal/charset.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/standard_stream.hpp"
#include "terminal/terminal_painter.hpp"

namespace talmoren {

namespace {

// What the signal handlers need, prepared before they are installed. Only one
// console holds the terminal at a time.
volatile std::sig_atomic_t g_active = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_holding = 0;           // between taking and giving back
volatile std::sig_atomic_t g_continue_count = 0;    // times the terminal was taken again
volatile std::sig_atomic_t g_continue_signals = 0;  // continue signals received
int g_fd = -1;
// The same terminal opened once more without blocking: what a handler writes
// must never wait for a terminal whose output is suspended.
int g_signal_fd = -1;
int g_pipe[2] = {-1, -1};
termios g_saved{};
termios g_raw{};
char g_leave[96];
std::size_t g_leave_length = 0;
char g_enter[64];
std::size_t g_enter_length = 0;
// The move of the terminal's cursor to where the model's cursor stands, sent
// before the terminal is given back from a handler. Two slots: the main flow
// fills the one not in use and then switches, so a handler never reads a
// half-written move.
char g_cursor_move[2][32];
std::size_t g_cursor_move_length[2] = {0, 0};
volatile std::sig_atomic_t g_cursor_slot = 0;
// Run by a fatal signal's handler before the process ends (async-signal-safe).
void (*volatile g_fatal_cleanup)() = nullptr;

constexpr int fatal_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int handled_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t handled_count = sizeof(handled_signals) / sizeof(handled_signals[0]);

// Async-signal-safe write of a buffer from a handler: on the non-blocking
// descriptor, waiting at most a few short polls for room, so a terminal whose
// output is suspended (or that is gone) costs a bounded time and the bytes
// that do not fit are dropped.
void handler_write(const char* data, std::size_t length) {
  const int fd = g_signal_fd >= 0 ? g_signal_fd : g_fd;
  if (fd < 0) return;
  int tries = 0;
  while (length > 0 && tries < 10) {
    const ssize_t n = ::write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    ++tries;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && g_signal_fd >= 0) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 10);
      continue;
    }
    return;
  }
}

// Empties the self-pipe, so that poll() sleeps again; the flags tell what
// happened.
void drain_wake_pipe() {
  if (g_pipe[0] < 0) return;
  char buffer[64];
  while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

void wake_main_loop() {
  if (g_pipe[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
  }
}

// Gives the terminal back from inside a handler: the cursor where the
// model's stands, the modes as they were. The settings change at once
// (waiting for the output to drain could wait for ever).
void give_back_from_handler() {
  if (!g_active) return;
  g_active = 0;
  const int slot = g_cursor_slot;
  handler_write(g_cursor_move[slot], g_cursor_move_length[slot]);
  handler_write(g_leave, g_leave_length);
  ::tcsetattr(g_fd, TCSANOW, &g_saved);
}

// Takes the terminal again from inside a handler, when this process is the
// terminal's foreground job; the main flow repaints.
void take_back_from_handler() {
  if (g_holding && !g_active && ::tcgetpgrp(g_fd) == ::getpgrp()) {
    ::tcsetattr(g_fd, TCSANOW, &g_raw);
    handler_write(g_enter, g_enter_length);
    g_active = 1;
    g_continue_count = g_continue_count + 1;
    wake_main_loop();
  }
}

// While one handler runs, the others wait (a stop still lets the continue
// through).
void fill_handler_mask(sigset_t& mask, int sig) {
  sigemptyset(&mask);
  for (int s : handled_signals) sigaddset(&mask, s);
  if (sig == SIGTSTP) sigdelset(&mask, SIGCONT);
}

void unblock_and_raise(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

void on_fatal_signal(int sig) {
  give_back_from_handler();
  if (void (*cleanup)() = g_fatal_cleanup) cleanup();
  unblock_and_raise(sig);  // ends the process with the signal's own action
}

void on_resize(int) {
  const int saved_errno = errno;
  g_resized = 1;
  wake_main_loop();
  errno = saved_errno;
}

void on_stop(int sig);

void on_continue(int) {
  const int saved_errno = errno;
  g_continue_signals = g_continue_signals + 1;
  // Only the foreground job may take the terminal; a job continued in the
  // background waits for the next continue.
  take_back_from_handler();
  errno = saved_errno;
}

void on_stop(int sig) {
  const int saved_errno = errno;
  const std::sig_atomic_t continues = g_continue_signals;
  give_back_from_handler();
  unblock_and_raise(sig);  // stops here until continued
  // The kernel discards a stop sent to an orphaned process group (no shell
  // with job control to continue it): then no continue came, and the
  // terminal is taken again at once.
  if (g_continue_signals == continues) take_back_from_handler();
  struct sigaction again {};
  again.sa_handler = on_stop;
  fill_handler_mask(again.sa_mask, SIGTSTP);
  again.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &again, nullptr);
  errno = saved_errno;
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool same_terminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

bool linux_console_term() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "linux";
}

// A terminal that cannot address its cursor (TERM unset, empty or "dumb")
// gets plain text and keeps its own line mode, as redirected streams do.
bool cursor_addressable_term() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

// The cursor to a cell, then, when that is not column 1, to the start of the
// next line: what is written after the hand-back (the report once more, the
// shell's prompt) starts on a line of its own.
std::string cursor_move_sequence(int line, int column) {
  std::string s = "\x1b[" + std::to_string(line) + ";" + std::to_string(column) + "H";
  if (column > 1) s += "\r\n";
  return s;
}

void copy_into(char* buffer, std::size_t capacity, std::size_t& length, const std::string& s) {
  length = std::min(capacity, s.size());
  std::memcpy(buffer, s.data(), length);
}

}  // namespace

struct TerminalConsole::Impl {
  bool input_tty = false;
  bool output_tty = false;
  // The terminal can address its cursor; when not, both streams are used as
  // redirected ones and the terminal keeps its own line mode.
  bool addressable = true;
  // Drawn on the alternate screen: only when the keys come from the
  // terminal. With answers from a file the run stays on the normal screen.
  bool alternate = true;
  bool screen = false;   // a terminal is held
  bool hung_up = false;  // the terminal gave an end or an error on read
  bool stdout_is_screen = false;
  int fd = -1;
  bool own_fd = false;
  bool linux_console = false;
  termios saved{};
  struct sigaction old_actions[handled_count] {};
  bool handlers_installed = false;

  CellGrid model;
  int cursor_line = 1;
  int cursor_column = 1;
  CursorShape shape = CursorShape::hidden;
  bool dirty = true;
  TerminalPainter painter;
  // The bytes of each glyph in the terminal's 8-bit set; none in UTF-8.
  std::unique_ptr<const GlyphBytes> glyphs;
  std::string pending;
  // Bytes for standard output. When it is the screen's own terminal they
  // go with every flush, in order with the painting; otherwise only before
  // the program reads or waits, and at the end, so a batch run costs one
  // write for each read that follows new output.
  StandardOutput out{STDOUT_FILENO};
  bool reader_gone_reported = false;
  std::uint64_t bytes_sent = 0;
  KeyDecoder decoder;
  std::sig_atomic_t seen_continues = 0;

  void take_terminal();
  std::string enter_sequence() const { return TerminalPainter::enter_sequence(alternate); }
  std::string leave_sequence() const {
    return TerminalPainter::leave_sequence(linux_console, alternate);
  }
  void install_handlers(bool fatal_only = false);
  void remove_handlers();
  void query_size();
  void service_signals();
  void paint();
  void flush();
  void flush_out();
  // flush_out, before a read or a wait; a reader that has gone ends the run.
  void send_output();
  void send(const std::string& bytes);
  void read_available();
  bool decode_now();
  void note_cursor_move();
  // The model's cursor on the terminal: the painter's view of a terminal
  // smaller than the grid starts at its top() and left().
  int terminal_cursor_line() const {
    return std::clamp(cursor_line - painter.top() + 1, 1, painter.lines());
  }
  int terminal_cursor_column() const {
    return std::clamp(cursor_column - painter.left() + 1, 1, painter.columns());
  }
  void sleep_until_input(int timeout_ms);
};

void TerminalConsole::Impl::take_terminal() {
  if (!input_tty && !output_tty) return;
  if (g_fd >= 0) return;  // another console holds the terminal
  fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  own_fd = fd >= 0;
  if (fd < 0) fd = input_tty ? STDIN_FILENO : STDOUT_FILENO;
  if (::tcgetattr(fd, &saved) != 0) {
    if (own_fd) ::close(fd);
    fd = -1;
    own_fd = false;
    return;
  }
  linux_console = linux_console_term();
  painter = TerminalPainter(linux_console);
  // A terminal in an 8-bit locale sends its characters as single bytes and
  // shows single bytes of its set. A UTF-8 locale builds no table.
  const std::string codeset =
      locale_codeset(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  if (const auto characters = eight_bit_characters(codeset)) {
    const EightBitTable table = eight_bit_table(*characters);
    decoder.set_eight_bit(table);
    glyphs = std::make_unique<const GlyphBytes>(eight_bit_glyphs(*characters, table));
  }
  painter.set_glyphs(glyphs.get());
  stdout_is_screen = output_tty && same_terminal(fd, STDOUT_FILENO);
  alternate = input_tty;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  g_signal_fd = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);

  termios raw = saved;
  // No echo, no line editing, no signals from keys, no flow control and no
  // CR to LF: every key arrives as its byte (Ctrl-C 3, Ctrl-Z 26, Enter 13).
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  g_fd = fd;
  g_saved = saved;
  g_raw = raw;
  std::string leave = "\x18";  // CAN first: ends any sequence half sent
  leave += leave_sequence();
  copy_into(g_leave, sizeof g_leave, g_leave_length, leave);
  copy_into(g_enter, sizeof g_enter, g_enter_length, enter_sequence());
  if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_pipe[0] = g_pipe[1] = -1;

  install_handlers();
  ::tcsetattr(fd, TCSADRAIN, &raw);
  g_holding = 1;
  g_active = 1;
  seen_continues = g_continue_count;
  screen = true;
  send(enter_sequence());
  query_size();
  painter.invalidate();
  dirty = true;
  flush();
}

void TerminalConsole::Impl::install_handlers(bool fatal_only) {
  for (std::size_t i = 0; i < handled_count; ++i) {
    const int sig = handled_signals[i];
    bool fatal = false;
    for (int f : fatal_signals) fatal = fatal || f == sig;
    if (fatal_only && !fatal) continue;
    ::sigaction(sig, nullptr, &old_actions[i]);
    struct sigaction sa {};
    fill_handler_mask(sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    if (fatal) {
      // A signal the caller chose to ignore (nohup) stays ignored.
      if (old_actions[i].sa_handler == SIG_IGN) continue;
      sa.sa_handler = on_fatal_signal;
    } else if (sig == SIGTSTP) {
      sa.sa_handler = on_stop;
    } else if (sig == SIGCONT) {
      sa.sa_handler = on_continue;
    } else {
      sa.sa_handler = on_resize;
    }
    ::sigaction(sig, &sa, nullptr);
  }
  handlers_installed = true;
}

void TerminalConsole::Impl::remove_handlers() {
  if (!handlers_installed) return;
  for (std::size_t i = 0; i < handled_count; ++i) {
    ::sigaction(handled_signals[i], &old_actions[i], nullptr);
  }
  handlers_installed = false;
}

void TerminalConsole::Impl::query_size() {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    painter.set_size(ws.ws_row, ws.ws_col);
  } else {
    painter.set_size(screen_lines, screen_columns);
  }
}

// A resize or a return from a stop repaints the whole model.
void TerminalConsole::Impl::service_signals() {
  if (!screen) return;
  const bool resized = g_resized != 0;
  const bool continued = g_continue_count != seen_continues;
  if (!resized && !continued) return;
  g_resized = 0;
  seen_continues = g_continue_count;
  query_size();
  painter.invalidate();
  dirty = true;
}

void TerminalConsole::Impl::send(const std::string& bytes) {
  if (!screen || hung_up) return;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n > 0) {
      data += n;
      left -= static_cast<std::size_t>(n);
      bytes_sent += static_cast<std::uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone: nothing more can be shown
    }
  }
}

// The model's changes, the cursor and its shape into the pending bytes.
void TerminalConsole::Impl::paint() {
  if (!dirty && !model.changed()) return;
  painter.frame(model, cursor_line, cursor_column, shape, pending);
  note_cursor_move();
  dirty = false;
}

void TerminalConsole::Impl::flush() {
  if (!screen) {
    pending.clear();
    return;
  }
  service_signals();
  paint();
  if (!pending.empty()) {
    send(pending);
    pending.clear();
  }
  if (stdout_is_screen) flush_out();
}

void TerminalConsole::Impl::flush_out() {
  out.flush();
}

// Nobody reads what would follow: the run ends at once, quietly.
void TerminalConsole::Impl::send_output() {
  flush_out();
  if (out.reader_gone() && !reader_gone_reported) {
    reader_gone_reported = true;
    throw ProgramExit{exit_reader_gone, ""};
  }
}

void TerminalConsole::Impl::read_available() {
  if (!screen || hung_up) return;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    if ((p.revents & POLLIN) == 0) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hung_up = true;
      return;
    }
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      hung_up = true;
      return;
    }
    decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), now_ms());
    if (static_cast<std::size_t>(n) < sizeof buffer) return;
  }
}

bool TerminalConsole::Impl::decode_now() {
  read_available();
  if (hung_up) {
    // The terminal is gone (its end, or an error on read): the program ends
    // as a hang-up ends it, also where the hang-up signal is ignored.
    throw ProgramExit{128 + SIGHUP, ""};
  }
  decoder.tick(now_ms());
  return decoder.has_key();
}

// The move that a handler sends before the hand-back, kept in step with the
// model's cursor (within the terminal's size).
void TerminalConsole::Impl::note_cursor_move() {
  const std::string move = cursor_move_sequence(terminal_cursor_line(), terminal_cursor_column());
  const int slot = 1 - g_cursor_slot;
  copy_into(g_cursor_move[slot], sizeof g_cursor_move[slot], g_cursor_move_length[slot], move);
  g_cursor_slot = slot;
}

// Sleeps in poll() on the terminal and the self-pipe; -1 waits without limit.
void TerminalConsole::Impl::sleep_until_input(int timeout_ms) {
  pollfd p[2] = {{hung_up ? -1 : fd, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
  if (hung_up && (timeout_ms < 0 || timeout_ms > 200)) timeout_ms = 200;
  if (::poll(p, 2, timeout_ms) > 0 && (p[1].revents & POLLIN)) drain_wake_pipe();
}

TerminalConsole::TerminalConsole() : impl_(std::make_unique<Impl>()) {
  // A closed pipe on standard output must not end the run.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  impl_->input_tty = ::isatty(STDIN_FILENO) == 1;
  impl_->output_tty = ::isatty(STDOUT_FILENO) == 1;
  impl_->addressable = cursor_addressable_term();
  if (impl_->addressable) impl_->take_terminal();
  // Without a terminal the fatal signals still run the cleanup hook.
  if (!impl_->handlers_installed) impl_->install_handlers(true);
}

TerminalConsole::~TerminalConsole() {
  restore();
}

void TerminalConsole::restore() {
  Impl& t = *impl_;
  t.flush_out();
  if (!t.screen) {
    t.remove_handlers();
    return;
  }
  // No stop, continue or resize may run halfway through the hand-back. The
  // fatal signals stay open: the hand-back may wait for a terminal whose
  // output is suspended, and such a signal must still end the program (its
  // handler gives the terminal back once more, without waiting).
  sigset_t block, old;
  sigemptyset(&block);
  for (int s : handled_signals) sigaddset(&block, s);
  for (int s : fatal_signals) sigdelset(&block, s);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  g_holding = 0;
  t.pending.clear();
  if (g_active) {
    // The terminal's cursor where the model's stands, so that what follows
    // on a terminal without an alternate screen starts there.
    t.send(cursor_move_sequence(t.terminal_cursor_line(), t.terminal_cursor_column()) +
           t.leave_sequence());
    ::tcsetattr(t.fd, TCSADRAIN, &t.saved);
  }
  g_active = 0;
  t.screen = false;
  t.remove_handlers();
  if (g_pipe[0] >= 0) ::close(g_pipe[0]);
  if (g_pipe[1] >= 0) ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
  if (g_signal_fd >= 0) ::close(g_signal_fd);
  g_signal_fd = -1;
  if (t.own_fd) ::close(t.fd);
  t.fd = -1;
  t.own_fd = false;
  g_fd = -1;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void TerminalConsole::set_fatal_signal_cleanup(void (*cleanup)()) {
  g_fatal_cleanup = cleanup;
}

bool TerminalConsole::has_screen() const {
  return impl_->screen;
}
std::uint64_t TerminalConsole::bytes_sent() const {
  return impl_->bytes_sent;
}

ScreenInfo TerminalConsole::screen_info() {
  return ScreenInfo{screen_columns, screen_lines, impl_->cursor_line, impl_->cursor_column};
}

void TerminalConsole::put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) {
  if (line < 1 || line > screen_lines || column < 1 || column > screen_columns) return;
  impl_->model.set(line, column, Cell{ch, attribute});
}

void TerminalConsole::set_cursor(int line, int column) {
  Impl& t = *impl_;
  line = std::clamp(line, 1, screen_lines);
  column = std::clamp(column, 1, screen_columns);
  if (line == t.cursor_line && column == t.cursor_column) return;
  t.cursor_line = line;
  t.cursor_column = column;
  t.dirty = true;
}

void TerminalConsole::cursor_shape(CursorShape shape) {
  if (impl_->shape == shape) return;
  impl_->shape = shape;
  impl_->dirty = true;
}

void TerminalConsole::scroll_window(std::uint8_t attribute) {
  impl_->model.scroll_up(1, scroll_last_line, attribute);
}

void TerminalConsole::blank_window(int first_line, int last_line, std::uint8_t attribute) {
  first_line = std::max(first_line, 1);
  last_line = std::min(last_line, screen_lines);
  if (first_line > last_line) return;
  impl_->model.blank(first_line, last_line, attribute);
}

// Looking at the keys paints nothing: a caller that takes a key and
// changes the screen in answer shows it all in one frame (at its next
// flush or wait), so the mark is not hidden and shown again around an
// echo.
bool TerminalConsole::key_waiting() {
  if (impl_->stdout_is_screen) impl_->flush_out();
  return impl_->decode_now();
}

KeyCode TerminalConsole::take_key() {
  if (impl_->stdout_is_screen) impl_->flush_out();
  if (impl_->decode_now()) return impl_->decoder.next_key();
  // Called with no key waiting: an extended key that no caller acts on.
  return KeyCode{0, 255};
}

void TerminalConsole::flush_keys() {
  impl_->flush();
  impl_->decode_now();
  impl_->decoder.discard_keys();
}

KeyCode TerminalConsole::wait_key() {
  for (;;) {
    if (key_waiting()) return take_key();
    // With no terminal no key can come; Enter stands for the key.
    if (!impl_->screen) return KeyCode{13, 0};
    wait_for_input();
  }
}

void TerminalConsole::wait_for_input() {
  Impl& t = *impl_;
  t.flush();
  t.send_output();
  if (!t.screen) {
    ::poll(nullptr, 0, 100);
    return;
  }
  if (t.decode_now()) return;
  t.sleep_until_input(t.decoder.ms_until_decision(now_ms()));
  t.flush();  // repaints after a resize or a return from a stop
  t.decode_now();
}

void TerminalConsole::pause_ms(int milliseconds) {
  Impl& t = *impl_;
  t.flush();
  t.send_output();
  const std::int64_t end = now_ms() + milliseconds;
  for (std::int64_t left = milliseconds; left > 0; left = end - now_ms()) {
    pollfd p{g_pipe[0], POLLIN, 0};
    if (::poll(&p, t.screen ? 1 : 0, static_cast<int>(left)) > 0) drain_wake_pipe();
    t.flush();
  }
}

void TerminalConsole::console_char(std::uint8_t byte) {
  Impl& t = *impl_;
  // Shown at the next flush, which comes before any wait and at the end:
  // a report of many bytes is one frame, not one per byte.
  if (byte == 7) {
    if (!t.screen) return;
    t.paint();  // what comes before the bell is shown before it sounds
    t.pending.push_back('\a');
    return;
  }
  const int line = t.cursor_line;
  const int column = t.cursor_column;
  t.model.teletype(byte, t.cursor_line, t.cursor_column);
  if (line != t.cursor_line || column != t.cursor_column) t.dirty = true;
}

bool TerminalConsole::stream_is_console(Stream stream) {
  if (!impl_->addressable) return false;
  return stream == Stream::input ? impl_->input_tty : impl_->output_tty;
}

bool TerminalConsole::stream_echoes_input() {
  // A terminal in its own line mode shows each answer as it is typed, with
  // its line end.
  return !impl_->addressable && impl_->input_tty && impl_->output_tty;
}

bool TerminalConsole::uses_alternate_screen() const {
  return impl_->screen && impl_->alternate;
}

std::optional<std::uint8_t> TerminalConsole::read_input_byte() {
  impl_->flush();
  impl_->send_output();
  return read_stream_byte(STDIN_FILENO);
}

void TerminalConsole::write_output_byte(std::uint8_t byte) {
  // The screen's own output goes first when both reach the same terminal.
  if (impl_->stdout_is_screen && impl_->out.empty()) impl_->flush();
  impl_->out.put(byte);
}

int TerminalConsole::output_failure() const {
  return impl_->out.failure();
}

bool TerminalConsole::output_reader_gone() const {
  return impl_->out.reader_gone();
}

void TerminalConsole::flush() {
  impl_->flush();
}

}  // namespace talmoren
