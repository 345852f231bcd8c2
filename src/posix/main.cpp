// talmoren: start-up, then the calculation cycle until one of the ends.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "calc/cycle.hpp"
#include "numbers/elementary.hpp"
#include "numbers/numeric.hpp"
#include "posix/process/mpfr_loader.hpp"
#include "posix/process/standard_stream.hpp"
#include "posix/terminal/terminal.hpp"
#include "printer/linux_printer.hpp"
#include "printer/printer_list.hpp"
#include "runtime/command_line.hpp"
#include "runtime/exit_status.hpp"
#include "runtime/startup.hpp"

extern char** environ;

namespace {

void write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;  // nothing to do about a failed standard output
    done += static_cast<std::size_t>(n);
  }
}

// Output that did not arrive is not a success. A reader that went away
// ends the run quietly; any other failure is named once. A status that
// already tells of a failure stands.
int status_after_output(int status, int failure, bool reader_gone) {
  using namespace talmoren;
  if (reader_gone) return status == exit_ok ? exit_reader_gone : status;
  if (failure == 0) return status;
  write_all(STDERR_FILENO, output_failure_line(failure));
  return status == exit_ok ? exit_fault : status;
}

int run() {
  using namespace talmoren;
  // Before any other output, and before the terminal is taken.
  StandardOutput early(STDOUT_FILENO);
  early.put(no87_text(environ));
  early.flush();
  if (early.reader_gone()) return exit_reader_gone;

  ProgramExit exit;
  int output_failure = early.failure();
  bool reader_gone = false;
  bool alternate_screen = false;
  std::string printer_failure;
  {
    // A fatal signal hands back a terminal line standing for the printer
    // too, before the console's terminal.
    TerminalConsole::set_fatal_signal_cleanup(LinuxPrinterDevice::restore_after_signal);
    // A print job the signal broke off and the service did not cancel is
    // said once the terminal is given back.
    TerminalConsole::set_fatal_signal_note(LinuxPrinterDevice::note_after_signal);
    TerminalConsole console;
    alternate_screen = console.uses_alternate_screen();
    LinuxPrinterDevice device;
    Machine machine(console, device);
    System& system = machine.system();
    try {
      exit = run_program(system);
    } catch (const std::exception& e) {
      // A fault of the program itself: still give the terminal back.
      exit = ProgramExit{exit_internal, std::string("talmoren: internal error: ") + e.what()};
    }
    system.printer.close();
    printer_failure = device.failure();
    console.restore();
    if (output_failure == 0) output_failure = console.output_failure();
    reader_gone = console.output_reader_gone();
  }
  exit.status = status_after_output(exit.status, output_failure, reader_gone);
  // The alternate screen is gone: show once more why the program ended. A
  // run on the normal screen has left it in sight.
  if (exit.status == exit_internal) {
    write_all(STDERR_FILENO, exit.after_restore + "\n");
  } else if (!exit.after_restore.empty() && alternate_screen) {
    write_all(STDOUT_FILENO, exit.after_restore + "\n");
  }
  // Which printer failed, and why, in the words of the system or the print
  // service.
  if (!printer_failure.empty()) write_all(STDERR_FILENO, "talmoren: " + printer_failure + "\n");
  return exit.status;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file.
  talmoren::open_closed_standard_streams();
  talmoren::ignore_write_signals();
  // MPFR is loaded at the first function that needs it, if one does.
  talmoren::elementary::set_mpfr_lookup(talmoren::load_mpfr_entry);
  if (!talmoren::keep_memory_for_reports()) {
    write_all(STDERR_FILENO, "talmoren: Out of memory\n");
    return talmoren::exit_fault;
  }
  try {
    // Answered before the terminal is taken and before any other output.
    talmoren::CommandLine line = talmoren::read_command_line(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (line.list_printers) line.out = talmoren::printers_report(line.status);
    if (!line.run) {
      talmoren::StandardOutput out(STDOUT_FILENO);
      out.put(line.out);
      out.flush();
      write_all(STDERR_FILENO, line.err);
      return status_after_output(line.status, out.failure(), out.reader_gone());
    }
    return run();
  } catch (const std::bad_alloc&) {
    write_all(STDERR_FILENO, "talmoren: Out of memory\n");
    return talmoren::exit_fault;
  }
}
