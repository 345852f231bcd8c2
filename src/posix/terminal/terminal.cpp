#include "posix/terminal/terminal.hpp"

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

#include "posix/process/posix_streams.hpp"
#include "posix/process/standard_stream.hpp"
#include "posix/terminal/charset.hpp"
#include "posix/terminal/key_decoder.hpp"
#include "posix/terminal/line_echo.hpp"
#include "posix/terminal/signals.hpp"
#include "posix/terminal/terminal_painter.hpp"
#include "posix/terminal/terminfo.hpp"
#include "screen/cell_grid.hpp"
#include "screen/control_bytes.hpp"
#include "streams/stream_console.hpp"

namespace talmoren {

namespace {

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

// A terminal that cannot address its cursor (TERM unset, empty or "dumb")
// gets plain text and keeps its own line mode, as redirected streams do.
bool cursor_addressable_term() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

// The cursor to a cell, then, when that is not column 1, to the start of the
// next line: what is written after the hand-back (the report once more, the
// shell's prompt) starts on a line of its own. `prefix` goes first (the
// scroll region's reset, which moves the cursor).
std::string cursor_move_sequence(const std::string& prefix, int line, int column) {
  std::string s = prefix + "\x1b[" + std::to_string(line) + ";" + std::to_string(column) + "H";
  if (column > 1) s += "\r\n";
  return s;
}

// The program's line settings: no echo, no line editing, no signals from
// keys, no flow control and no CR to LF, so every key arrives as its byte
// (Ctrl-C 3, Ctrl-Z 26, Enter 13).
termios program_modes(const termios& saved) {
  termios raw = saved;
  ::cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Standard input with the terminal's interrupt as the break key while it
// is one (a terminal in its own line mode): it reads as the byte of Ctrl-C
// (the line the terminal held is gone with it).
class TerminalStreams final : public PosixStreams {
 public:
  TerminalStreams() : PosixStreams(STDIN_FILENO, STDOUT_FILENO) {}
  std::optional<std::uint8_t> read_byte() override {
    while (signals_interrupt_is_break()) {
      if (signals_take_break()) return 3;
      if (signals_wait_input_or_break(input_fd())) break;
    }
    return PosixStreams::read_byte();
  }
};

}  // namespace

// How the run uses the terminal, chosen once at the start.
enum class RunMode {
  // Standard output is the terminal: the screen is painted there, the
  // keys come from the terminal or, with answers from a file, from
  // standard input.
  full_screen,
  // Standard output goes elsewhere (a pipe to tee, a file) while the keys
  // come from the terminal: the dialogue's text reaches the terminal by
  // that way, if at all, and the terminal shows only the echo of answers.
  line_dialogue,
  // No terminal is taken (both streams redirected, a terminal that cannot
  // address its cursor, or none to be had): the console of byte streams.
  plain_streams,
};

// What the standard streams were at the start.
struct StartStreams {
  bool input_tty = false;
  bool output_tty = false;
  // The terminal can address its cursor; when not, both streams are used as
  // redirected ones and the terminal keeps its own line mode.
  bool addressable = true;
};

// The terminal that a full screen or a line dialogue holds.
struct HeldTerminal {
  int fd = -1;
  bool own_fd = false;  // opened here (the controlling terminal): closed at the hand-back
  termios saved{};      // its modes before the program
  // Drawn on the alternate screen: only when the keys come from the
  // terminal. With answers from a file the run stays on the normal screen.
  bool alternate = true;
  // Standard output is this very terminal.
  bool stdout_is_screen = false;
  bool hung_up = false;  // the terminal gave an end or an error on read
};

struct TerminalConsole::Impl {
  // Every member has its own initializer: a constructor of its own keeps
  // make_unique from clearing the whole state (its buffers and grids) first.
  Impl() {}  // NOLINT(modernize-use-equals-default)

  StartStreams start;
  RunMode mode = RunMode::plain_streams;
  bool screen = false;  // a terminal is held (from the start to the hand-back)
  HeldTerminal held;
  // A line dialogue's echo of the answers, and whether standard output
  // holds text (not only bells) that the echo must make way for.
  LineEcho echo;
  bool output_has_text = false;
  SignalHandlers handlers;

  CellGrid model;
  int cursor_line = 1;
  int cursor_column = 1;
  CursorShape shape = CursorShape::hidden;
  bool dirty = true;
  // A flush was asked for and not yet painted: the frame goes out at the
  // next wait, read or hand-back, so the frames between two of them
  // coalesce into one.
  bool frame_asked = false;
  TerminalPainter painter;
  // The key and glyph tables of the terminal's 8-bit set; none in UTF-8.
  std::unique_ptr<const EightBitSet> eight_bit;
  std::string pending;
  // Bytes for standard output. When it is the screen's own terminal they
  // go with every flush, in order with the painting; otherwise only before
  // the program reads or waits, and at the end, so a batch run costs one
  // write for each read that follows new output.
  TerminalStreams streams;
  StandardOutput& out = streams.output();
  // The console of a run in plain streams, which every call goes to.
  StreamConsole plain{streams};
  bool reader_gone_reported = false;
  std::uint64_t bytes_sent = 0;
  KeyDecoder decoder;
  std::sig_atomic_t seen_continues = 0;

  void take_terminal();
  bool open_terminal();
  void take_character_set();
  void prepare_signals(const termios& raw);
  // A line dialogue keeps the terminal's own screen, cursor and modes but
  // for the keypad transmit.
  bool line_dialogue() const { return mode == RunMode::line_dialogue; }
  std::string enter_sequence() const {
    return line_dialogue() ? painter.capabilities().keypad_on
                           : painter.enter_sequence(held.alternate);
  }
  std::string leave_sequence() const {
    return line_dialogue() ? painter.capabilities().keypad_off
                           : painter.leave_sequence(held.alternate);
  }
  std::string hand_back_move() const {
    if (line_dialogue()) return "";
    return cursor_move_sequence(painter.hand_back_prefix(), terminal_cursor_line(),
                                terminal_cursor_column());
  }
  void release_echo();
  void query_size();
  void service_signals();
  void paint();
  void flush();
  // Paints the frame a flush asked for, if any.
  void show_asked() {
    if (frame_asked) flush();
  }
  void flush_out();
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
  // Sleeps until a key, a signal's wake or the decoder's timeout; a stop
  // that comes meanwhile is served there, between keys.
  void sleep_until_input(int timeout_ms);
  void give_back();
};

// The controlling terminal (or the standard stream that is one) and its
// modes before the program; false when there is none to take.
bool TerminalConsole::Impl::open_terminal() {
  held.fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  held.own_fd = held.fd >= 0;
  if (held.fd < 0) held.fd = start.input_tty ? STDIN_FILENO : STDOUT_FILENO;
  if (::tcgetattr(held.fd, &held.saved) == 0) return true;
  if (held.own_fd) ::close(held.fd);
  held.fd = -1;
  held.own_fd = false;
  return false;
}

// A terminal in an 8-bit locale sends its characters as single bytes and
// shows single bytes of its set. A UTF-8 locale builds no table.
void TerminalConsole::Impl::take_character_set() {
  eight_bit = environment_eight_bit_set();
  if (eight_bit) decoder.set_eight_bit(eight_bit->keys);
  painter.set_glyphs(eight_bit ? &eight_bit->glyphs : nullptr);
  echo.set_glyphs(eight_bit ? &eight_bit->glyphs : nullptr);
}

// What the handlers send and set when they give the terminal back and take
// it again, and the handlers themselves.
void TerminalConsole::Impl::prepare_signals(const termios& raw) {
  const std::string leave = "\x18" + leave_sequence();  // CAN first: ends any sequence half sent
  // CAN first here too: a continue may come between two writes of a
  // sequence when the program was stopped without a handler.
  const std::string enter = "\x18" + enter_sequence();
  signals_hold_terminal(TerminalForSignals{held.fd, held.saved, raw, enter, leave});
  handlers.install(false);
}

void TerminalConsole::Impl::take_terminal() {
  if (!start.input_tty && !start.output_tty) return;
  if (signals_hold_a_terminal()) return;  // another console holds the terminal
  if (!open_terminal()) return;
  // What the terminal can do and the keys it sends, from its entry; the
  // built-in set when TERM names none.
  TerminalCapabilities caps = read_capabilities(std::getenv("TERM"));
  painter.set_capabilities(caps);
  mode = start.input_tty && !start.output_tty ? RunMode::line_dialogue : RunMode::full_screen;
  decoder.offer_sequences(std::move(caps.keys));
  take_character_set();
  held.stdout_is_screen = start.output_tty && same_terminal(held.fd, STDOUT_FILENO);
  held.alternate = mode == RunMode::full_screen && start.input_tty && !caps.alternate_on.empty();

  const termios raw = program_modes(held.saved);
  prepare_signals(raw);
  ::tcsetattr(held.fd, TCSADRAIN, &raw);
  signals_terminal_taken();
  seen_continues = signals_continue_count();
  screen = true;
  send(enter_sequence());
  query_size();
  painter.invalidate();
  dirty = true;
  flush();
}

void TerminalConsole::Impl::query_size() {
  winsize ws{};
  if (::ioctl(held.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    painter.set_size(ws.ws_row, ws.ws_col);
  } else {
    painter.set_size(screen_lines, screen_columns);
  }
}

// A resize or a return from a stop repaints the whole model.
void TerminalConsole::Impl::service_signals() {
  if (!screen) return;
  const bool resized = signals_take_resize();
  const bool continued = signals_continue_count() != seen_continues;
  if (!resized && !continued) return;
  seen_continues = signals_continue_count();
  query_size();
  painter.invalidate();
  dirty = true;
}

void TerminalConsole::Impl::send(const std::string& bytes) {
  if (!screen || held.hung_up) return;
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(held.fd, data, left);
    if (n > 0) {
      data += n;
      left -= static_cast<std::size_t>(n);
      bytes_sent += static_cast<std::uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{held.fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;  // the terminal is gone: nothing more can be shown
    }
  }
}

// The model's changes, the cursor and its shape into the pending bytes.
void TerminalConsole::Impl::paint() {
  if (!dirty && !model.changed()) return;
  if (line_dialogue()) {
    // The dialogue's text goes first: the echo anchors after it.
    if (output_has_text) flush_out();
    echo.frame(model, cursor_line, cursor_column, shape, pending);
    dirty = false;
    return;
  }
  painter.frame(model, cursor_line, cursor_column, shape, pending);
  note_cursor_move();
  dirty = false;
}

void TerminalConsole::Impl::flush() {
  frame_asked = false;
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
  if (held.stdout_is_screen) flush_out();
}

void TerminalConsole::Impl::flush_out() {
  if (line_dialogue() && output_has_text) {
    output_has_text = false;
    release_echo();
  }
  out.flush();
}

// The echo makes way for the dialogue's text: erased, with the terminal's
// cursor where the answer began, before the text is sent.
void TerminalConsole::Impl::release_echo() {
  if (!screen || !echo.anchored()) return;
  paint();
  echo.release(pending);
  send(pending);
  pending.clear();
}

void TerminalConsole::Impl::read_available() {
  if (!screen || held.hung_up) return;
  for (;;) {
    pollfd p{held.fd, POLLIN, 0};
    const int r = ::poll(&p, 1, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    if ((p.revents & POLLIN) == 0) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) held.hung_up = true;
      return;
    }
    char buffer[256];
    const ssize_t n = ::read(held.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      held.hung_up = true;
      return;
    }
    decoder.feed(std::string_view(buffer, static_cast<std::size_t>(n)), now_ms());
    if (static_cast<std::size_t>(n) < sizeof buffer) return;
  }
}

bool TerminalConsole::Impl::decode_now() {
  read_available();
  decoder.tick(now_ms());
  return decoder.has_key();
}

// The move that a handler sends before the hand-back, kept in step with the
// model's cursor (within the terminal's size).
void TerminalConsole::Impl::note_cursor_move() {
  signals_note_cursor_move(hand_back_move());
}

// Sleeps in poll() on the terminal, the self-pipe and a waiting stop; -1
// waits without limit. A stop that came is served before the return.
void TerminalConsole::Impl::sleep_until_input(int timeout_ms) {
  pollfd p[3] = {{held.hung_up ? -1 : held.fd, POLLIN, 0},
                 {signals_wake_fd(), POLLIN, 0},
                 {signals_stop_fd(), POLLIN, 0}};
  if (held.hung_up && (timeout_ms < 0 || timeout_ms > 200)) timeout_ms = 200;
  if (::poll(p, 3, timeout_ms) <= 0) return;
  if (p[1].revents & POLLIN) signals_drain_wake();
  if (p[2].revents & POLLIN) signals_serve_stop();
}

// Gives the terminal back as it was. No stop, continue or resize may run
// halfway through (the fatal signals stay open: their handler gives the
// terminal back once more, without waiting).
void TerminalConsole::Impl::give_back() {
  const bool taken = signals_begin_hand_back();
  pending.clear();
  if (taken) {
    // The terminal's cursor where the model's stands, so that what follows
    // on a terminal without an alternate screen starts there.
    send(hand_back_move() + leave_sequence());
    ::tcsetattr(held.fd, TCSADRAIN, &held.saved);
  }
  screen = false;
  signals_end_hand_back(handlers);
  if (held.own_fd) ::close(held.fd);
  held.fd = -1;
  held.own_fd = false;
}

TerminalConsole::TerminalConsole() : impl_(std::make_unique<Impl>()) {
  StartStreams& start = impl_->start;
  start.input_tty = ::isatty(STDIN_FILENO) == 1;
  start.output_tty = ::isatty(STDOUT_FILENO) == 1;
  start.addressable = cursor_addressable_term();
  if (start.addressable) impl_->take_terminal();
  // Without a terminal the fatal signals still run the cleanup hook.
  if (!impl_->handlers.installed()) impl_->handlers.install(true);
  // In the terminal's own line mode its interrupt key, Ctrl-C, is the
  // break key of an answer.
  if (!start.addressable && start.input_tty) signals_interrupt_as_break();
}

bool TerminalConsole::plain_streams() const {
  return impl_->mode == RunMode::plain_streams;
}

StreamConsole& TerminalConsole::plain() {
  return impl_->plain;
}

StreamConsole& TerminalConsole::plain_reporting() {
  impl_->plain.set_loss_handler(loss_handler());
  return impl_->plain;
}

TerminalConsole::~TerminalConsole() {
  restore();
}

void TerminalConsole::restore() {
  Impl& t = *impl_;
  if (plain_streams()) {
    t.plain.finish();
  } else {
    t.show_asked();
    t.flush_out();
  }
  signals_end_interrupt_as_break();
  if (!t.screen) {
    t.handlers.remove();
    return;
  }
  t.give_back();
}

void TerminalConsole::set_fatal_signal_cleanup(void (*cleanup)()) {
  signals_set_fatal_cleanup(cleanup);
}

void TerminalConsole::set_fatal_signal_note(void (*note)()) {
  signals_set_fatal_note(note);
}

// The terminal is gone (its end, or an error on read): reported as lost,
// also where the hang-up signal is ignored.
bool TerminalConsole::decode_keys() {
  const bool key = impl_->decode_now();
  if (impl_->held.hung_up) report_loss(ConsoleLoss::terminal_gone);
  return key;
}

// Standard output sent, before a read or a wait; a reader that has gone is
// reported as lost, once.
void TerminalConsole::send_output() {
  Impl& t = *impl_;
  t.flush_out();
  if (t.out.reader_gone() && !t.reader_gone_reported) {
    t.reader_gone_reported = true;
    report_loss(ConsoleLoss::reader_gone);
  }
}

bool TerminalConsole::has_screen() const {
  return impl_->screen;
}
std::uint64_t TerminalConsole::bytes_sent() const {
  return impl_->bytes_sent;
}

ScreenInfo TerminalConsole::screen_info() {
  if (plain_streams()) return plain().screen_info();
  return ScreenInfo{screen_columns, screen_lines, impl_->cursor_line, impl_->cursor_column};
}

void TerminalConsole::put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) {
  if (plain_streams()) return plain().put_cell(line, column, ch, attribute);
  if (line < 1 || line > screen_lines || column < 1 || column > screen_columns) return;
  impl_->model.set(line, column, Cell{ch, attribute});
}

void TerminalConsole::put_cell_run(int line, int column, std::string_view text,
                                   std::uint8_t attribute) {
  if (plain_streams()) return plain().put_cell_run(line, column, text, attribute);
  if (line < 1 || line > screen_lines || column < 1 ||
      column - 1 + static_cast<int>(text.size()) > screen_columns) {
    return Console::put_cell_run(line, column, text, attribute);
  }
  impl_->model.set_run(line, column, text, attribute);
}

void TerminalConsole::set_cursor(int line, int column) {
  if (plain_streams()) return plain().set_cursor(line, column);
  Impl& t = *impl_;
  line = std::clamp(line, 1, screen_lines);
  column = std::clamp(column, 1, screen_columns);
  if (line == t.cursor_line && column == t.cursor_column) return;
  t.cursor_line = line;
  t.cursor_column = column;
  t.dirty = true;
}

void TerminalConsole::cursor_shape(CursorShape shape) {
  if (plain_streams()) return plain().cursor_shape(shape);
  if (impl_->shape == shape) return;
  impl_->shape = shape;
  impl_->dirty = true;
}

void TerminalConsole::scroll_window(std::uint8_t attribute) {
  if (plain_streams()) return plain().scroll_window(attribute);
  impl_->model.scroll_up(1, scroll_last_line, attribute);
}

void TerminalConsole::blank_window(int first_line, int last_line, std::uint8_t attribute) {
  if (plain_streams()) return plain().blank_window(first_line, last_line, attribute);
  first_line = std::max(first_line, 1);
  last_line = std::min(last_line, screen_lines);
  if (first_line > last_line) return;
  impl_->model.blank(first_line, last_line, attribute);
}

// Looking at the keys paints nothing: a caller that takes a key and
// changes the screen in answer shows it all in one frame (at its next
// flush or wait), so the mark is not hidden and shown again around an
// echo, nor around the start of an answer after its prompt.
bool TerminalConsole::key_waiting() {
  if (plain_streams()) return plain().key_waiting();
  if (impl_->held.stdout_is_screen) impl_->flush_out();
  return decode_keys();
}

KeyCode TerminalConsole::take_key() {
  if (plain_streams()) return plain().take_key();
  impl_->show_asked();
  if (impl_->held.stdout_is_screen) impl_->flush_out();
  if (decode_keys()) return impl_->decoder.next_key();
  // Called with no key waiting: an extended key that no caller acts on.
  return KeyCode{0, 255};
}

void TerminalConsole::flush_keys() {
  if (plain_streams()) return plain().flush_keys();
  impl_->flush();
  decode_keys();
  impl_->decoder.discard_keys();
}

KeyCode TerminalConsole::wait_key() {
  if (plain_streams()) return plain().wait_key();
  for (;;) {
    if (key_waiting()) return take_key();
    // With no terminal no key can come; Enter stands for the key.
    if (!impl_->screen) return KeyCode{ctl::cr, 0};
    wait_for_input();
  }
}

void TerminalConsole::wait_for_input() {
  if (plain_streams()) return plain_reporting().wait_for_input();
  Impl& t = *impl_;
  t.flush();
  send_output();
  if (!t.screen) {
    ::poll(nullptr, 0, 100);
    return;
  }
  if (decode_keys()) return;
  t.sleep_until_input(t.decoder.ms_until_decision(now_ms()));
  t.flush();  // repaints after a resize or a return from a stop
  decode_keys();
}

void TerminalConsole::pause_ms(int milliseconds) {
  if (plain_streams()) return plain_reporting().pause_ms(milliseconds);
  Impl& t = *impl_;
  t.flush();
  send_output();
  const std::int64_t end = now_ms() + milliseconds;
  for (std::int64_t left = milliseconds; left > 0; left = end - now_ms()) {
    pollfd p[2] = {{signals_wake_fd(), POLLIN, 0}, {signals_stop_fd(), POLLIN, 0}};
    if (::poll(p, t.screen ? 2 : 0, static_cast<int>(left)) > 0) {
      if (p[0].revents & POLLIN) signals_drain_wake();
      if (p[1].revents & POLLIN) signals_serve_stop();
    }
    t.flush();
  }
}

void TerminalConsole::console_char(std::uint8_t byte) {
  if (plain_streams()) return plain().console_char(byte);
  Impl& t = *impl_;
  // Shown at the next flush, which comes before any wait and at the end:
  // a report of many bytes is one frame, not one per byte.
  if (byte == ctl::bel) {
    if (!t.screen) return;
    t.paint();  // what comes before the bell is shown before it sounds
    t.pending.push_back(static_cast<char>(ctl::bel));
    return;
  }
  const int line = t.cursor_line;
  const int column = t.cursor_column;
  t.model.teletype(byte, t.cursor_line, t.cursor_column);
  if (line != t.cursor_line || column != t.cursor_column) t.dirty = true;
}

bool TerminalConsole::stream_is_console(Stream stream) {
  const StartStreams& start = impl_->start;
  if (!start.addressable) return false;
  return stream == Stream::input ? start.input_tty : start.output_tty;
}

bool TerminalConsole::stream_echoes_input() {
  // A terminal in its own line mode shows each answer as it is typed, with
  // its line end.
  const StartStreams& start = impl_->start;
  return !start.addressable && start.input_tty && start.output_tty;
}

bool TerminalConsole::uses_alternate_screen() const {
  return impl_->screen && impl_->held.alternate;
}

std::optional<std::uint8_t> TerminalConsole::read_input_byte() {
  if (plain_streams()) return plain_reporting().read_input_byte();
  impl_->flush();
  send_output();
  return impl_->streams.read_byte();
}

void TerminalConsole::write_output_byte(std::uint8_t byte) {
  if (plain_streams()) return plain().write_output_byte(byte);
  if (byte != 7) impl_->output_has_text = true;
  // The screen's own output goes first when both reach the same terminal.
  if (impl_->held.stdout_is_screen && impl_->out.empty()) impl_->flush();
  impl_->out.put(byte);
}

int TerminalConsole::output_failure() const {
  return impl_->out.failure();
}

bool TerminalConsole::output_reader_gone() const {
  return impl_->out.reader_gone();
}

// Only marks the frame: it is painted before the program next waits, reads,
// looks at the keys, writes to the printer or ends (show()).
void TerminalConsole::flush() {
  if (plain_streams()) return plain().flush();
  impl_->frame_asked = true;
}

void TerminalConsole::show() {
  if (plain_streams()) return plain().show();
  impl_->flush();
}

}  // namespace talmoren
