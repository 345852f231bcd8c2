#include "program/run.hpp"

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "calc/cycle.hpp"
#include "calc/system.hpp"
#include "runtime/command_line.hpp"
#include "runtime/exit_status.hpp"
#include "runtime/startup.hpp"

namespace talmoren {

namespace {

void write_out(ByteStreams& out, std::string_view text) {
  for (const char c : text) out.write_byte(static_cast<std::uint8_t>(c));
  out.flush();
}

// What the end of the run leaves to say.
struct RunEnd {
  ProgramExit exit;
  int output_failure = 0;
  bool reader_gone = false;
  bool alternate_screen = false;
  std::string printer_failure;
};

void run_session(Platform& platform, RunEnd& end) {
  const std::unique_ptr<Session> session = platform.open_session();
  end.alternate_screen = session->uses_alternate_screen();
  Machine machine(session->console(), session->printer());
  System& system = machine.system();
  try {
    end.exit = run_program(system);
  } catch (const std::exception& e) {
    // A fault of the program itself: still give the console back.
    end.exit = ProgramExit{exit_internal, std::string("talmoren: internal error: ") + e.what()};
  }
  system.printer.close();
  end.printer_failure = session->printer_failure();
  session->restore();
  if (end.output_failure == 0) end.output_failure = session->output_failure();
  end.reader_gone = session->output_reader_gone();
}

int run_calculator(const char* const* environment, Platform& platform) {
  // Before any other output, and before the console is taken.
  ByteStreams& out = platform.standard_output();
  write_out(out, no87_text(environment));
  if (out.reader_gone()) return exit_reader_gone;

  RunEnd end;
  end.output_failure = out.failure();
  run_session(platform, end);
  ProgramExit& exit = end.exit;
  exit.status = status_after_output(exit.status, end.output_failure, end.reader_gone, platform);
  // The alternate screen is gone: show once more why the program ended. A
  // run on the normal screen has left it in sight.
  if (exit.status == exit_internal) {
    platform.write_error(exit.after_restore + "\n");
  } else if (!exit.after_restore.empty() && end.alternate_screen) {
    write_out(out, exit.after_restore + "\n");
  }
  // Which printer failed, and why, in the words of the system or the print
  // service.
  if (!end.printer_failure.empty()) platform.write_error("talmoren: " + end.printer_failure + "\n");
  return exit.status;
}

}  // namespace

int status_after_output(int status, int failure, bool reader_gone, Platform& platform) {
  if (reader_gone) return status == exit_ok ? exit_reader_gone : status;
  if (failure == 0) return status;
  platform.write_error(platform.output_failure_line(failure));
  return status == exit_ok ? exit_fault : status;
}

int run_main(int argc, const char* const* argv, const char* const* environment,
             Platform& platform) {
  if (!keep_memory_for_reports()) {
    platform.write_error("talmoren: Out of memory\n");
    return exit_fault;
  }
  try {
    // Answered before the console is taken and before any other output.
    CommandLine line =
        read_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (line.list_printers) line.out = platform.printers_report(line.status);
    if (!line.run) {
      ByteStreams& out = platform.standard_output();
      write_out(out, line.out);
      platform.write_error(line.err);
      return status_after_output(line.status, out.failure(), out.reader_gone(), platform);
    }
    return run_calculator(environment, platform);
  } catch (const std::bad_alloc&) {
    platform.write_error("talmoren: Out of memory\n");
    return exit_fault;
  }
}

}  // namespace talmoren
