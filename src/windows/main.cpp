// talmoren for Windows: start-up, then the calculation cycle until one of
// the ends. The standard streams are handles used in binary: the bytes the
// program reads and writes are the Linux program's, CR LF included, and it
// ends with the same exit statuses. On a console it runs full screen
// (windows/console); with both streams redirected, as a batch.
#include <windows.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "calc/cycle.hpp"
#include "numbers/elementary.hpp"
#include "numbers/linked/linked_mpfr.hpp"
#include "numbers/numeric.hpp"
#include "runtime/command_line.hpp"
#include "runtime/exit_status.hpp"
#include "runtime/startup.hpp"
#include "windows/console/windows_console.hpp"
#include "windows/printer/file_printer.hpp"
#include "windows/process/batch_console.hpp"
#include "windows/process/handle_stream.hpp"

namespace {

using namespace talmoren;

void write_all(HANDLE handle, std::string_view text) {
  HandleOutput out(handle);
  out.put(text);
  out.flush();  // nothing to do about a failed standard error
}

// Output that did not arrive is not a success. A reader that went away
// ends the run quietly; any other failure is named once. A status that
// already tells of a failure stands.
int status_after_output(int status, OutputFailure failure, bool reader_gone) {
  if (reader_gone) return status == exit_ok ? exit_reader_gone : status;
  if (failure == OutputFailure::none) return status;
  write_all(standard_handle(STD_ERROR_HANDLE), output_failure_line(failure));
  return status == exit_ok ? exit_fault : status;
}

// The calculator on a console until one of its ends, the printer closed.
ProgramExit calculate(Console& console, WindowsFilePrinter& device) {
  Machine machine(console, device);
  System& system = machine.system();
  ProgramExit exit;
  try {
    exit = run_program(system);
  } catch (const std::exception& e) {
    exit = ProgramExit{exit_internal, std::string("talmoren: internal error: ") + e.what()};
  }
  system.printer.close();
  return exit;
}

struct RunEnd {
  ProgramExit exit;
  OutputFailure output_failure = OutputFailure::none;
  bool reader_gone = false;
  // The screen was a buffer of its own, gone with the console given back.
  bool screen_gone = false;
};

// On the console, full screen: its own screen buffer, given back at the end.
// Closing the window ends the run as a hang-up does on Linux.
RunEnd run_on_console(WindowsFilePrinter& device) {
  windows::WindowsConsole::set_end_hook(nullptr, exit_hang_up);
  windows::WindowsConsole console;
  RunEnd end{calculate(console, device)};
  console.restore();
  end.output_failure = console.output_failure();
  end.reader_gone = console.output_reader_gone();
  end.screen_gone = console.uses_own_buffer() && console.stream_is_console(Stream::output);
  return end;
}

// Both streams redirected: a batch run.
RunEnd run_batch(HANDLE input, HANDLE output, WindowsFilePrinter& device) {
  BatchConsole console(input, output);
  RunEnd end{calculate(console, device)};
  console.finish();
  end.output_failure = console.output_failure();
  end.reader_gone = console.output_reader_gone();
  return end;
}

int run(HANDLE input, HANDLE output) {
  // Before any other output.
  HandleOutput early(output);
  early.put(no87_text(_environ));
  early.flush();
  if (early.reader_gone()) return exit_reader_gone;

  std::string printer_failure;
  WindowsFilePrinter device;
  RunEnd end = is_console(input) || is_console(output) ? run_on_console(device)
                                                       : run_batch(input, output, device);
  printer_failure = device.failure();
  ProgramExit& exit = end.exit;
  const OutputFailure failure =
      early.failure() != OutputFailure::none ? early.failure() : end.output_failure;
  exit.status = status_after_output(exit.status, failure, end.reader_gone);
  const HANDLE error = standard_handle(STD_ERROR_HANDLE);
  if (exit.status == exit_internal) {
    write_all(error, exit.after_restore + "\n");
  } else if (!exit.after_restore.empty() && end.screen_gone) {
    // The program's screen is gone: why it ended, once more on the
    // console given back.
    write_all(output, exit.after_restore + "\r\n");
  }
  // Which printer failed, and why.
  if (!printer_failure.empty()) write_all(error, "talmoren: " + printer_failure + "\n");
  return exit.status;
}

int start(int argc, char** argv) {
  // MPFR is linked into the program.
  elementary::set_mpfr_lookup(linked_mpfr_entry);
  const HANDLE input = standard_handle(STD_INPUT_HANDLE);
  const HANDLE output = standard_handle(STD_OUTPUT_HANDLE);
  const HANDLE error = standard_handle(STD_ERROR_HANDLE);
  if (!keep_memory_for_reports()) {
    write_all(error, "talmoren: Out of memory\n");
    return exit_fault;
  }
  // Answered before the console is taken and before any other output.
  CommandLine line =
      read_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (line.list_printers) line.out = WindowsFilePrinter::report(line.status);
  if (!line.run) {
    HandleOutput out(output);
    out.put(line.out);
    out.flush();
    write_all(error, line.err);
    return status_after_output(line.status, out.failure(), out.reader_gone());
  }
  return run(input, output);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return start(argc, argv);
  } catch (const std::bad_alloc&) {
    write_all(standard_handle(STD_ERROR_HANDLE), "talmoren: Out of memory\n");
    return exit_fault;
  }
}
