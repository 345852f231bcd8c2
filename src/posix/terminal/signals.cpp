#include "posix/terminal/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace talmoren {

namespace {

// Everything the handlers share with the main flow. The main flow fills it
// before the handlers are installed and while they are blocked; the flags
// that both sides change are sig_atomic_t.
struct SignalShared {
  // The terminal is in the program's modes (taken), not given back.
  volatile std::sig_atomic_t active = 0;
  // A console holds the terminal: between its taking and its hand-back. A
  // continue takes it again only while this is set.
  volatile std::sig_atomic_t holding = 0;
  volatile std::sig_atomic_t resized = 0;
  // Times a handler took the terminal again.
  volatile std::sig_atomic_t continue_count = 0;
  // The main flow is serving a stop: a continue meanwhile leaves the
  // taking of the terminal to it.
  volatile std::sig_atomic_t stopping = 0;
  int fd = -1;  // the terminal
  // The same terminal opened once more without blocking: what a handler
  // writes must never wait for a terminal whose output is suspended.
  int signal_fd = -1;
  // The self-pipe that wakes the main flow from poll().
  int pipe[2] = {-1, -1};
  // Readable while a stop waits pending, so that it wakes the main flow too
  // (reading it would take the stop: it is only polled).
  int stop_fd = -1;
  // The stop signal was blocked for the terminal, not before it (main flow
  // only): the hand-back lets it through again.
  bool unblock_stop = false;
  termios saved{};
  termios raw{};
  char leave[96] = {};
  std::size_t leave_length = 0;
  char enter[64] = {};
  std::size_t enter_length = 0;
  // The move of the terminal's cursor to where the model's cursor stands.
  // Two slots: the main flow fills the one not in use and then switches,
  // so a handler never reads a half-written move.
  char cursor_move[2][32] = {};
  std::size_t cursor_move_length[2] = {0, 0};
  volatile std::sig_atomic_t cursor_slot = 0;
  // Run by a fatal signal's handler before the process ends.
  void (*volatile fatal_cleanup)() = nullptr;
  void (*volatile fatal_note)() = nullptr;
  // The signal mask before the main flow's hand-back blocked the job
  // signals (main flow only).
  sigset_t mask_before_hand_back{};
  // In the terminal's own line mode an interrupt is the break key: it came
  // (set by its handler), and whether it is taken so (main flow only).
  volatile std::sig_atomic_t break_pending = 0;
  bool interrupt_as_break = false;
};

SignalShared g;

void on_line_interrupt(int) {
  g.break_pending = 1;
}

// Async-signal-safe write of a buffer from a handler: on the non-blocking
// descriptor, waiting at most a few short polls for room, so a terminal whose
// output is suspended (or that is gone) costs a bounded time and the bytes
// that do not fit are dropped.
void handler_write(const char* data, std::size_t length) {
  const int fd = g.signal_fd >= 0 ? g.signal_fd : g.fd;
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
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && g.signal_fd >= 0) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 10);
      continue;
    }
    return;
  }
}

void wake_main_loop() {
  if (g.pipe[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g.pipe[1], &b, 1);
  }
}

// Gives the terminal back from inside a handler: the cursor where the
// model's stands, the modes as they were. The settings change at once
// (waiting for the output to drain could wait for ever).
void give_back_from_handler() {
  if (!g.active) return;
  g.active = 0;
  const int slot = g.cursor_slot;
  handler_write(g.cursor_move[slot], g.cursor_move_length[slot]);
  handler_write(g.leave, g.leave_length);
  ::tcsetattr(g.fd, TCSANOW, &g.saved);
}

// Takes the terminal again from inside a handler, when this process is the
// terminal's foreground job: the program's modes, the screen taken again,
// and the main flow repaints. Also when it was never given back (a stop no
// handler sees, SIGSTOP): whoever stopped the program may have changed the
// modes and written on the screen meanwhile.
void take_back_from_handler() {
  if (!g.holding || ::tcgetpgrp(g.fd) != ::getpgrp()) return;
  ::tcsetattr(g.fd, TCSANOW, &g.raw);
  handler_write(g.enter, g.enter_length);
  g.active = 1;
  g.continue_count = g.continue_count + 1;
  wake_main_loop();
}

// While one handler runs, the others wait.
void fill_handler_mask(sigset_t& mask) {
  sigemptyset(&mask);
  for (int s : handled_signals) sigaddset(&mask, s);
}

void change_mask(int how, std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : signals) sigaddset(&set, sig);
  ::sigprocmask(how, &set, nullptr);
}

void unblock_and_raise(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  change_mask(SIG_UNBLOCK, {sig});
  ::raise(sig);
}

// The cleanup hook first: a printer line that is this terminal puts back
// the settings it found, which were the program's; the terminal's own
// hand-back then leaves the line as it was before the program.
void on_fatal_signal(int sig) {
  if (void (*cleanup)() = g.fatal_cleanup) cleanup();
  give_back_from_handler();
  if (void (*note)() = g.fatal_note) note();
  unblock_and_raise(sig);  // ends the process with the signal's own action
}

void on_resize(int) {
  const int saved_errno = errno;
  g.resized = 1;
  wake_main_loop();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  // Takes the terminal again after a stop that no handler saw (SIGSTOP) or
  // a job continued in the foreground, but not while the main flow serves a
  // stop, which takes it itself. Only the foreground job may take it; a job
  // continued in the background waits for the next continue.
  if (g.stopping == 0) take_back_from_handler();
  errno = saved_errno;
}

bool stop_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGTSTP) == 1;
}

// The stop keeps its default action: it acts where the main flow lets it
// through (signals_serve_stop).
void (*handler_of(int sig))(int) {
  if (is_fatal_signal(sig)) return on_fatal_signal;
  if (sig == SIGTSTP) return SIG_DFL;
  if (sig == SIGCONT) return on_continue;
  return on_resize;
}

void copy_into(char* buffer, std::size_t capacity, std::size_t& length, std::string_view s) {
  length = std::min(capacity, s.size());
  std::memcpy(buffer, s.data(), length);
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

void SignalHandlers::install(bool fatal_only) {
  for (std::size_t i = 0; i < handled_count; ++i) {
    const int sig = handled_signals[i];
    const bool fatal = is_fatal_signal(sig);
    if (fatal_only && !fatal) continue;
    ::sigaction(sig, nullptr, &old_actions_[i]);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (fatal && old_actions_[i].sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    fill_handler_mask(sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = handler_of(sig);
    ::sigaction(sig, &sa, nullptr);
  }
  // A stop waits pending until the main flow serves it; without the
  // descriptor that wakes the main flow for it, it acts at once.
  if (!fatal_only && g.stop_fd >= 0) {
    sigset_t stop;
    sigset_t before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &stop, &before);
    g.unblock_stop = sigismember(&before, SIGTSTP) == 0;
  }
  installed_ = true;
}

void SignalHandlers::remove() {
  if (!installed_) return;
  for (std::size_t i = 0; i < handled_count; ++i) {
    ::sigaction(handled_signals[i], &old_actions_[i], nullptr);
  }
  installed_ = false;
}

bool signals_hold_a_terminal() {
  return g.fd >= 0;
}

void signals_hold_terminal(const TerminalForSignals& terminal) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", terminal.fd);
  g.signal_fd = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  g.fd = terminal.fd;
  g.saved = terminal.saved;
  g.raw = terminal.raw;
  copy_into(g.leave, sizeof g.leave, g.leave_length, terminal.leave);
  copy_into(g.enter, sizeof g.enter, g.enter_length, terminal.enter);
  if (::pipe2(g.pipe, O_NONBLOCK | O_CLOEXEC) != 0) g.pipe[0] = g.pipe[1] = -1;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  g.stop_fd = ::signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
}

void signals_terminal_taken() {
  g.holding = 1;
  g.active = 1;
}

int signals_stop_fd() {
  return g.stop_fd;
}

// The stop that acts is the one sent from outside, left pending until now;
// the program never raises a stop of its own. So no continue can be lost:
// one that comes after the stop, at any moment before the stop acts, makes
// the kernel discard the pending stop, and the program goes on, as the
// default actions of the two would leave it; one that comes later ends the
// stop. No handler's look at the continues stands between the two.
bool signals_serve_stop() {
  if (g.holding == 0 || !stop_pending()) return false;
  // The terminal changes hands with the handlers held back, so that none
  // runs halfway through (a fatal signal waits until the hand-over ends).
  sigset_t handled;
  sigset_t before;
  fill_handler_mask(handled);
  ::sigprocmask(SIG_BLOCK, &handled, &before);
  g.stopping = 1;
  give_back_from_handler();
  // Stops here by the default action, unless a continue came meanwhile or
  // the kernel discards the stop (an orphaned process group, with no shell
  // to continue it). A continue's handler leaves the terminal to this.
  sigset_t open = before;
  sigdelset(&open, SIGTSTP);
  ::sigprocmask(SIG_SETMASK, &open, nullptr);
  // Running again. A continue that comes from now on runs its handler once
  // the terminal has been taken again here, and takes it once more.
  ::sigprocmask(SIG_BLOCK, &handled, nullptr);
  g.stopping = 0;
  take_back_from_handler();
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return true;
}

std::sig_atomic_t signals_continue_count() {
  return g.continue_count;
}

bool signals_take_resize() {
  if (g.resized == 0) return false;
  g.resized = 0;
  return true;
}

void signals_note_cursor_move(std::string_view move) {
  const int slot = 1 - g.cursor_slot;
  copy_into(g.cursor_move[slot], sizeof g.cursor_move[slot], g.cursor_move_length[slot], move);
  g.cursor_slot = slot;
}

int signals_wake_fd() {
  return g.pipe[0];
}

// Empties the self-pipe, so that poll() sleeps again; the flags tell what
// happened.
void signals_drain_wake() {
  if (g.pipe[0] < 0) return;
  char buffer[64];
  while (::read(g.pipe[0], buffer, sizeof buffer) > 0) {
  }
}

bool signals_begin_hand_back() {
  sigset_t block;
  sigemptyset(&block);
  for (int s : handled_signals) sigaddset(&block, s);
  for (int s : fatal_signals) sigdelset(&block, s);
  ::sigprocmask(SIG_BLOCK, &block, &g.mask_before_hand_back);
  g.holding = 0;
  return g.active != 0;
}

void signals_end_hand_back(SignalHandlers& handlers) {
  g.active = 0;
  handlers.remove();
  close_fd(g.pipe[0]);
  close_fd(g.pipe[1]);
  close_fd(g.signal_fd);
  close_fd(g.stop_fd);
  g.fd = -1;
  ::sigprocmask(SIG_SETMASK, &g.mask_before_hand_back, nullptr);
  // A stop still pending acts now, the terminal given back.
  if (g.unblock_stop) change_mask(SIG_UNBLOCK, {SIGTSTP});
  g.unblock_stop = false;
}

void signals_set_fatal_cleanup(void (*cleanup)()) {
  g.fatal_cleanup = cleanup;
}

void signals_set_fatal_note(void (*note)()) {
  g.fatal_note = note;
}

void signals_interrupt_as_break() {
  struct sigaction old {};
  ::sigaction(SIGINT, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_line_interrupt;
  ::sigaction(SIGINT, &sa, nullptr);
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  ::sigprocmask(SIG_BLOCK, &block, nullptr);
  g.interrupt_as_break = true;
}

bool signals_interrupt_is_break() {
  return g.interrupt_as_break;
}

bool signals_take_break() {
  if (g.break_pending == 0) return false;
  g.break_pending = 0;
  return true;
}

bool signals_wait_input_or_break(int fd) {
  sigset_t open_mask;
  ::sigprocmask(SIG_SETMASK, nullptr, &open_mask);
  sigdelset(&open_mask, SIGINT);
  pollfd p{fd, POLLIN, 0};
  return ::ppoll(&p, 1, nullptr, &open_mask) > 0;
}

void signals_end_interrupt_as_break() {
  if (!g.interrupt_as_break) return;
  g.interrupt_as_break = false;
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  const timespec now{0, 0};
  while (::sigtimedwait(&interrupt, nullptr, &now) == SIGINT) {
  }
  ::sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
  g.break_pending = 0;
}

}  // namespace talmoren
