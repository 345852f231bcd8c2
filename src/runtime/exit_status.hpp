// Every exit status the program ends with.
#pragma once

namespace talmoren {

// The calculator's own ends: X, a fault report, the end of redirected input.
inline constexpr int exit_ok = 0;
// A fault report, a failed output or no memory at the start.
inline constexpr int exit_fault = 1;
// A refused command line.
inline constexpr int exit_usage = 2;
// A fault of the program itself (an exception nothing else caught).
inline constexpr int exit_internal = 70;
// The terminal has gone (its end or an error on read): the status a shell
// shows for a program that the hang-up signal (1) ended.
inline constexpr int exit_hang_up = 128 + 1;
// The break (Ctrl-C or Ctrl-Break while an answer is typed).
inline constexpr int exit_break = 130;
// The reader of standard output has gone (a closed pipe): the status a
// shell shows for a program that the pipe's signal (13) ended. The same
// numbers on every platform, so a batch run ends alike everywhere.
inline constexpr int exit_reader_gone = 128 + 13;

}  // namespace talmoren
