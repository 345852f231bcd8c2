#include "windows/console/windows_console.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "screen/cell_grid.hpp"
#include "screen/control_bytes.hpp"
#include "windows/console/console_frame.hpp"
#include "windows/console/key_map.hpp"

namespace talmoren::windows {

namespace {

// The cursor mark's height in hundredths of the cell: the underline is the
// last of the cell's eight scan lines, the half block the lower four.
constexpr DWORD underline_percent = 13;
constexpr DWORD half_block_percent = 50;

// What the control handler needs to give the console back on its own
// thread: set before the handler is installed, cleared when the main flow
// has given the console back.
struct HandBack {
  HANDLE input = INVALID_HANDLE_VALUE;
  DWORD input_mode = 0;
  HANDLE user_buffer = INVALID_HANDLE_VALUE;
  DWORD user_output_mode = 0;
  CONSOLE_CURSOR_INFO user_cursor{};
};
HandBack hand_back;
std::atomic<bool> console_held{false};
std::atomic<bool> given_back{false};
void (*end_hook)() = nullptr;
int end_status = 1;
// Ctrl-C as the console reports it to the handler (a console that keeps
// signalling it with processed input off), taken as the key by the main
// flow; the event wakes the main flow's wait.
std::atomic<int> pending_ctrl_c{0};
std::atomic<int> pending_break{0};
HANDLE wake_event = nullptr;

// Puts the user's screen buffer, modes and cursor back; once, from either
// the main flow or the handler.
void give_console_back() {
  if (!console_held.load() || given_back.exchange(true)) return;
  SetConsoleActiveScreenBuffer(hand_back.user_buffer);
  SetConsoleMode(hand_back.user_buffer, hand_back.user_output_mode);
  SetConsoleCursorInfo(hand_back.user_buffer, &hand_back.user_cursor);
  SetConsoleMode(hand_back.input, hand_back.input_mode);
}

BOOL WINAPI control_handler(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      pending_ctrl_c.fetch_add(1);
      if (wake_event != nullptr) SetEvent(wake_event);
      return TRUE;
    case CTRL_BREAK_EVENT:
      pending_break.fetch_add(1);
      if (wake_event != nullptr) SetEvent(wake_event);
      return TRUE;
    default:
      // The window closed, a log-off, a shut-down: the end in order.
      if (end_hook != nullptr) end_hook();
      give_console_back();
      ExitProcess(static_cast<UINT>(end_status));
  }
}

}  // namespace

struct WindowsConsole::Impl {
  HANDLE in = INVALID_HANDLE_VALUE;    // standard input
  HANDLE out = INVALID_HANDLE_VALUE;   // standard output
  HANDLE keys = INVALID_HANDLE_VALUE;  // the console input, when standard input is it
  HANDLE screen_buffer = INVALID_HANDLE_VALUE;
  bool input_console = false;
  bool output_console = false;
  bool screen = false;
  bool sequences = false;
  bool input_gone = false;
  bool own_buffer = false;  // the run was drawn on a buffer of its own
  SHORT origin = 0;         // the buffer's line that shows screen line 1

  CellGrid model;
  ConsoleFrame frame;
  int cursor_line = 1;
  int cursor_column = 1;
  CursorShape shape = CursorShape::hidden;
  bool frame_asked = false;
  bool dirty = true;  // the cursor or its shape changed since the last paint
  int buffer_columns = screen_columns;
  int buffer_lines = screen_lines;
  std::deque<KeyCode> queue;

  std::optional<HandleOutput> output;  // standard output when it is not the console
  bool reader_gone_reported = false;

  void take_console();
  void fit_buffer();
  void place_on_user_buffer();
  void clear_screen_area();
  bool probe_sequences();
  void paint();
  void paint_run(const CellRun& run);
  void show_cursor();
  void read_events();
  void flush_output();
  void give_back();
};

// The own screen buffer at least 80x25 and at least the window's size, so
// that the window shows the part around the cursor when it is smaller (the
// console moves the window to the cursor) and no line of the model is lost.
void WindowsConsole::Impl::fit_buffer() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen_buffer, &info)) return;
  const int window_columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int window_lines = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int columns = std::max(screen_columns, window_columns);
  const int lines = std::max(screen_lines, window_lines);
  if (columns != info.dwSize.X || lines != info.dwSize.Y) {
    SetConsoleScreenBufferSize(screen_buffer,
                               COORD{static_cast<SHORT>(columns), static_cast<SHORT>(lines)});
  }
  if (GetConsoleScreenBufferInfo(screen_buffer, &info)) {
    buffer_columns = info.dwSize.X;
    buffer_lines = info.dwSize.Y;
  }
}

// Whether the buffer acts on control sequences: one that moves the cursor
// must move it. (A console may take the mode and still write the sequence
// as text.)
bool WindowsConsole::Impl::probe_sequences() {
  const DWORD mode =
      ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
  if (!SetConsoleMode(screen_buffer, mode)) return false;
  SetConsoleCursorPosition(screen_buffer, COORD{0, 0});
  DWORD written = 0;
  WriteConsoleW(screen_buffer, L"\x1b[3;5H", 6, &written, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool moved = GetConsoleScreenBufferInfo(screen_buffer, &info) &&
                     info.dwCursorPosition.X == 4 && info.dwCursorPosition.Y == 2;
  if (!moved) SetConsoleMode(screen_buffer, ENABLE_PROCESSED_OUTPUT);
  return moved;
}

void WindowsConsole::Impl::take_console() {
  // The buffer active now, by a handle of its own: the one to make active
  // again at the end. (Standard output may be another buffer, or, in some
  // consoles, a handle that follows whichever buffer is active.)
  const HANDLE user =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (!is_console(user)) {
    if (user != INVALID_HANDLE_VALUE) CloseHandle(user);
    return;
  }
  // With the answers typed, a buffer of its own; with them read from a
  // file, the run stays on the user's buffer, as on a terminal's normal
  // screen, so that it is still there when the program has ended.
  own_buffer = keys != INVALID_HANDLE_VALUE;
  screen_buffer = own_buffer ? CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                         nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr)
                             : user;
  if (screen_buffer == INVALID_HANDLE_VALUE) {
    own_buffer = false;
    CloseHandle(user);
    return;
  }
  hand_back.user_buffer = user;
  GetConsoleMode(user, &hand_back.user_output_mode);
  GetConsoleCursorInfo(user, &hand_back.user_cursor);
  hand_back.input = keys;
  if (keys != INVALID_HANDLE_VALUE) GetConsoleMode(keys, &hand_back.input_mode);
  wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  given_back.store(false);
  console_held.store(true);
  SetConsoleCtrlHandler(control_handler, TRUE);
  // Processed input off, so that Ctrl-C is a key; no line input, no echo,
  // no quick edit (a click would stop the output); size changes reported.
  if (keys != INVALID_HANDLE_VALUE)
    SetConsoleMode(keys, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  if (own_buffer) {
    sequences = probe_sequences();
    SetConsoleActiveScreenBuffer(screen_buffer);
    fit_buffer();
  } else {
    place_on_user_buffer();
  }
  screen = true;
  frame.forget();
  model.mark_all_changed();
  clear_screen_area();
}

// On the user's buffer the screen's lines are those of the window, as far
// as the buffer has 25 lines from there; its size is never changed.
void WindowsConsole::Impl::place_on_user_buffer() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen_buffer, &info)) return;
  buffer_columns = info.dwSize.X;
  buffer_lines = info.dwSize.Y;
  const int last_origin = std::max(0, buffer_lines - screen_lines);
  origin = static_cast<SHORT>(std::clamp(static_cast<int>(info.srWindow.Top), 0, last_origin));
}

// Blanks the lines that show the screen (on a buffer of its own, all of
// it, whatever the probe left there).
void WindowsConsole::Impl::clear_screen_area() {
  const int lines = own_buffer ? buffer_lines : std::min(screen_lines, buffer_lines - origin);
  const DWORD cells = static_cast<DWORD>(buffer_columns) * static_cast<DWORD>(std::max(lines, 0));
  DWORD done = 0;
  FillConsoleOutputCharacterW(screen_buffer, L' ', cells, COORD{0, origin}, &done);
  FillConsoleOutputAttribute(screen_buffer, normal_attribute, cells, COORD{0, origin}, &done);
}

void WindowsConsole::Impl::paint_run(const CellRun& run) {
  const SHORT line = static_cast<SHORT>(origin + run.line - 1);
  const SHORT first = static_cast<SHORT>(run.first_column - 1);
  const auto size = static_cast<SHORT>(run.glyphs.size());
  if (sequences) {
    SetConsoleCursorPosition(screen_buffer, COORD{first, line});
    const std::u16string text = run_text(run);
    DWORD written = 0;
    WriteConsoleW(screen_buffer, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  std::vector<CHAR_INFO> cells(run.glyphs.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i].Char.UnicodeChar = static_cast<WCHAR>(run.glyphs[i]);
    cells[i].Attributes = run.attributes[i];
  }
  SMALL_RECT area{first, line, static_cast<SHORT>(first + size - 1), line};
  WriteConsoleOutputW(screen_buffer, cells.data(), COORD{size, 1}, COORD{0, 0}, &area);
}

void WindowsConsole::Impl::show_cursor() {
  CONSOLE_CURSOR_INFO info{};
  info.bVisible = shape == CursorShape::hidden ? FALSE : TRUE;
  info.dwSize = shape == CursorShape::half_block ? half_block_percent : underline_percent;
  if (!info.bVisible) SetConsoleCursorInfo(screen_buffer, &info);
  SetConsoleCursorPosition(screen_buffer, COORD{static_cast<SHORT>(cursor_column - 1),
                                                static_cast<SHORT>(origin + cursor_line - 1)});
  if (info.bVisible) SetConsoleCursorInfo(screen_buffer, &info);
}

void WindowsConsole::Impl::paint() {
  frame_asked = false;
  if (!screen) return;
  const bool cells = model.changed();
  if (cells) {
    // The mark hidden while the cells change, so it is never seen elsewhere.
    CONSOLE_CURSOR_INFO hidden{underline_percent, FALSE};
    SetConsoleCursorInfo(screen_buffer, &hidden);
    for (const CellRun& run : frame.changes(model)) paint_run(run);
  }
  if (cells || dirty) show_cursor();
  dirty = false;
}

// Every event waiting in the console input, its keys queued; the other
// events (focus, menu, mouse) read and dropped, so that the input handle
// is signalled again only for something new. A size change fits the
// buffer again and paints it all.
void WindowsConsole::Impl::read_events() {
  for (int n = pending_ctrl_c.exchange(0); n > 0; --n) queue.push_back(KeyCode{ctl::ctrl('C'), 0});
  for (int n = pending_break.exchange(0); n > 0; --n) queue.push_back(KeyCode{0, 0});
  if (keys == INVALID_HANDLE_VALUE || input_gone) return;
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(keys, &waiting)) {
      input_gone = true;
      return;
    }
    if (waiting == 0) return;
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(keys, records, 64, &got)) {
      input_gone = true;
      return;
    }
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == WINDOW_BUFFER_SIZE_EVENT && screen && own_buffer) {
        fit_buffer();
        frame.forget();
        model.mark_all_changed();
        clear_screen_area();
        dirty = true;
        frame_asked = true;
        continue;
      }
      if (r.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      const ConsoleKeyEvent e{k.bKeyDown != 0, k.wVirtualKeyCode, k.wVirtualScanCode,
                              static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState};
      const std::optional<KeyCode> key = console_key(e);
      if (!key) continue;
      for (WORD n = std::max<WORD>(k.wRepeatCount, 1); n > 0; --n) queue.push_back(*key);
    }
  }
}

void WindowsConsole::Impl::flush_output() {
  if (output) output->flush();
}

void WindowsConsole::Impl::give_back() {
  if (!screen) return;
  screen = false;
  give_console_back();
  SetConsoleCtrlHandler(control_handler, FALSE);
  console_held.store(false);
  if (own_buffer) CloseHandle(screen_buffer);
  screen_buffer = INVALID_HANDLE_VALUE;
  CloseHandle(hand_back.user_buffer);
  hand_back.user_buffer = INVALID_HANDLE_VALUE;
}

WindowsConsole::WindowsConsole() : impl_(std::make_unique<Impl>()) {
  Impl& t = *impl_;
  t.in = standard_handle(STD_INPUT_HANDLE);
  t.out = standard_handle(STD_OUTPUT_HANDLE);
  t.input_console = is_console(t.in);
  t.output_console = is_console(t.out);
  if (t.input_console) t.keys = t.in;
  if (!t.output_console) t.output.emplace(t.out);
  if (t.input_console || t.output_console) t.take_console();
}

WindowsConsole::~WindowsConsole() {
  restore();
}

void WindowsConsole::restore() {
  Impl& t = *impl_;
  t.paint();
  t.flush_output();
  t.give_back();
}

void WindowsConsole::set_end_hook(void (*hook)(), int status) {
  end_hook = hook;
  end_status = status;
}

bool WindowsConsole::has_screen() const {
  return impl_->screen;
}
bool WindowsConsole::uses_own_buffer() const {
  return impl_->own_buffer;
}
bool WindowsConsole::writes_sequences() const {
  return impl_->sequences;
}
OutputFailure WindowsConsole::output_failure() const {
  return impl_->output ? impl_->output->failure() : OutputFailure::none;
}
bool WindowsConsole::output_reader_gone() const {
  return impl_->output && impl_->output->reader_gone();
}

ScreenInfo WindowsConsole::screen_info() {
  return ScreenInfo{screen_columns, screen_lines, impl_->cursor_line, impl_->cursor_column};
}

void WindowsConsole::put_cell(int line, int column, std::uint8_t ch, std::uint8_t attribute) {
  if (line < 1 || line > screen_lines || column < 1 || column > screen_columns) return;
  impl_->model.set(line, column, Cell{ch, attribute});
}

void WindowsConsole::set_cursor(int line, int column) {
  Impl& t = *impl_;
  line = std::clamp(line, 1, screen_lines);
  column = std::clamp(column, 1, screen_columns);
  if (line == t.cursor_line && column == t.cursor_column) return;
  t.cursor_line = line;
  t.cursor_column = column;
  t.dirty = true;
}

void WindowsConsole::cursor_shape(CursorShape shape) {
  if (impl_->shape == shape) return;
  impl_->shape = shape;
  impl_->dirty = true;
}

void WindowsConsole::scroll_window(std::uint8_t attribute) {
  impl_->model.scroll_up(1, scroll_last_line, attribute);
}

void WindowsConsole::blank_window(int first_line, int last_line, std::uint8_t attribute) {
  first_line = std::max(first_line, 1);
  last_line = std::min(last_line, screen_lines);
  if (first_line > last_line) return;
  impl_->model.blank(first_line, last_line, attribute);
}

bool WindowsConsole::gather_keys() {
  Impl& t = *impl_;
  t.read_events();
  if (t.input_gone && t.queue.empty()) report_loss(ConsoleLoss::terminal_gone);
  return !t.queue.empty();
}

void WindowsConsole::send_output() {
  Impl& t = *impl_;
  t.flush_output();
  if (t.output && t.output->reader_gone() && !t.reader_gone_reported) {
    t.reader_gone_reported = true;
    report_loss(ConsoleLoss::reader_gone);
  }
}

// Looking at the keys paints only what was asked for: a caller that takes a
// key and changes the screen in answer shows it all in one frame.
bool WindowsConsole::key_waiting() {
  if (impl_->frame_asked) impl_->paint();
  return gather_keys();
}

KeyCode WindowsConsole::take_key() {
  Impl& t = *impl_;
  if (t.frame_asked) t.paint();
  if (!gather_keys()) return KeyCode{0, 255};  // an extended key nobody acts on
  const KeyCode key = t.queue.front();
  t.queue.pop_front();
  return key;
}

void WindowsConsole::flush_keys() {
  Impl& t = *impl_;
  t.paint();
  t.read_events();
  t.queue.clear();
}

KeyCode WindowsConsole::wait_key() {
  for (;;) {
    if (key_waiting()) return take_key();
    // With no console no key can come; Enter stands for the key.
    if (!impl_->screen || impl_->keys == INVALID_HANDLE_VALUE) return KeyCode{ctl::cr, 0};
    wait_for_input();
  }
}

void WindowsConsole::wait_for_input() {
  Impl& t = *impl_;
  t.paint();
  send_output();
  if (!t.screen || t.keys == INVALID_HANDLE_VALUE) {
    Sleep(100);
    return;
  }
  if (gather_keys()) return;
  // Asleep in the system until the console input or the handler has
  // something: no time is spent while nothing comes.
  HANDLE handles[2] = {t.keys, wake_event};
  WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  gather_keys();
  t.paint();  // repaints after a size change
}

void WindowsConsole::pause_ms(int milliseconds) {
  impl_->paint();
  send_output();
  Sleep(static_cast<DWORD>(std::max(milliseconds, 0)));
}

void WindowsConsole::console_char(std::uint8_t byte) {
  Impl& t = *impl_;
  if (byte == ctl::bel) {
    if (!t.screen) return;
    t.paint();  // what comes before the bell is shown before it sounds
    DWORD written = 0;
    WriteConsoleW(t.screen_buffer, L"\a", 1, &written, nullptr);
    return;
  }
  const int line = t.cursor_line;
  const int column = t.cursor_column;
  t.model.teletype(byte, t.cursor_line, t.cursor_column);
  if (line != t.cursor_line || column != t.cursor_column) t.dirty = true;
}

bool WindowsConsole::stream_is_console(Stream stream) {
  return stream == Stream::input ? impl_->input_console : impl_->output_console;
}

std::optional<std::uint8_t> WindowsConsole::read_input_byte() {
  Impl& t = *impl_;
  t.paint();
  send_output();
  return read_handle_byte(t.in);
}

void WindowsConsole::write_output_byte(std::uint8_t byte) {
  Impl& t = *impl_;
  if (t.output_console) {
    // The bell of the line editor, straight to the console.
    if (byte == ctl::bel && t.screen) console_char(byte);
    return;
  }
  if (t.output) t.output->put(byte);
}

void WindowsConsole::flush() {
  impl_->frame_asked = true;
}

void WindowsConsole::show() {
  impl_->paint();
}

}  // namespace talmoren::windows
