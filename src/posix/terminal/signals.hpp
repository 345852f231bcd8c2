// The signals of a run on a terminal. A stop waits pending until the main
// flow serves it between keys: it gives the terminal back (the cursor where
// the model's stands, the modes as they were), lets the stop act, and takes
// the terminal again once continued; a continue after a stop that no
// handler saw takes it again too; a resize wakes the main flow to repaint;
// a fatal signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT) gives it back, runs the
// cleanup hook and ends the process with the signal's own action. The handlers use only
// what the terminal prepared for them before they were installed; one
// terminal at a time is held.
#pragma once

#include <termios.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <string_view>

#include "posix/process/fatal_signals.hpp"

namespace talmoren {

// The fatal signals, then the stop, the continue and the resize.
inline constexpr std::array<int, fatal_signals.size() + 3> handled_signals = [] {
  std::array<int, fatal_signals.size() + 3> all{};
  std::size_t i = 0;
  for (const int sig : fatal_signals) all[i++] = sig;
  for (const int sig : {SIGTSTP, SIGCONT, SIGWINCH}) all[i++] = sig;
  return all;
}();
inline constexpr std::size_t handled_count = handled_signals.size();

// The handlers of the signals above, and the actions they replaced.
class SignalHandlers {
 public:
  // Installs them; with fatal_only, only those of the fatal signals (a run
  // without a terminal). A fatal signal ignored at start stays ignored.
  // With the terminal's, the stop keeps its default action and is blocked
  // until the hand-back, but where signals_serve_stop lets it through.
  void install(bool fatal_only);
  // Puts the replaced actions back.
  void remove();
  bool installed() const { return installed_; }

 private:
  struct sigaction old_actions_[handled_count] {};
  bool installed_ = false;
};

// What the handlers need to give the terminal back and take it again.
struct TerminalForSignals {
  int fd = -1;
  termios saved{};         // the modes before the program
  termios raw{};           // the program's modes
  std::string_view enter;  // takes the screen
  std::string_view leave;  // gives it back
};

// Whether a console holds the terminal for the handlers.
bool signals_hold_a_terminal();
// The handlers will give the terminal back and take it again from now on:
// it is prepared for them (a second descriptor of it that never blocks, the
// wake pipe).
void signals_hold_terminal(const TerminalForSignals& terminal);
// The terminal is in the program's modes: a stop gives it back from now on.
void signals_terminal_taken();
// Times the handlers took the terminal again after a stop; the main flow
// repaints when it changed.
std::sig_atomic_t signals_continue_count();
// Whether a resize came since the last call.
bool signals_take_resize();
// The move of the terminal's cursor to where the model's stands, sent
// before a handler gives the terminal back.
void signals_note_cursor_move(std::string_view move);

// The read end of the pipe that the handlers write to wake the main flow
// (-1 when none), and its emptying once awake.
int signals_wake_fd();
void signals_drain_wake();

// A descriptor that polls readable while a stop waits (-1 when none), and
// the serving of that stop by the main flow: the terminal given back, the
// stop let act, and, once the program goes on, the terminal taken again
// (when this is the foreground job) for the main flow to repaint. False
// when no stop was waiting.
int signals_stop_fd();
bool signals_serve_stop();

// The hand-back by the main flow. begin blocks the stop, the continue and
// the resize (the fatal signals stay open: the hand-back may wait for a
// terminal whose output is suspended, and such a signal must still end the
// program) and says whether the terminal is still taken, that is, the
// caller must give it back; end removes the handlers, closes what was
// prepared for them and unblocks the signals.
bool signals_begin_hand_back();
void signals_end_hand_back(SignalHandlers& handlers);

// Ctrl-C in the terminal's own line mode (a terminal that cannot address
// its cursor): the terminal's interrupt is the break key. SIGINT is then
// held blocked and taken only while the program waits for input, where its
// handler notes it; a SIGINT ignored at start stays ignored.
void signals_interrupt_as_break();
bool signals_interrupt_is_break();
// Whether an interrupt came since the last call.
bool signals_take_break();
// Waits until `fd` has input (or an end or an error), with the interrupt
// let through: false when an interrupt ended the wait.
bool signals_wait_input_or_break(int fd);
// The interrupt back to its action from before, one still pending dropped.
void signals_end_interrupt_as_break();

// A function that the fatal signals run before the terminal is given back
// and the process ends; it must be async-signal-safe.
void signals_set_fatal_cleanup(void (*cleanup)());
// A function that the fatal signals run once the terminal is given back,
// just before the process ends: what it writes to standard error stays in
// sight on the normal screen. It must be async-signal-safe.
void signals_set_fatal_note(void (*note)());

}  // namespace talmoren
