// talmoren for Windows: start-up, then the calculation cycle until one of
// the ends. The standard streams are handles used in binary: the bytes the
// program reads and writes are the Linux program's, CR LF included, and it
// ends with the same exit statuses.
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

int run(HANDLE input, HANDLE output) {
  // Before any other output.
  HandleOutput early(output);
  early.put(no87_text(_environ));
  early.flush();
  if (early.reader_gone()) return exit_reader_gone;

  ProgramExit exit;
  OutputFailure output_failure = early.failure();
  bool reader_gone = false;
  std::string printer_failure;
  {
    BatchConsole console(input, output);
    WindowsFilePrinter device;
    Machine machine(console, device);
    System& system = machine.system();
    try {
      exit = run_program(system);
    } catch (const std::exception& e) {
      exit = ProgramExit{exit_internal, std::string("talmoren: internal error: ") + e.what()};
    }
    system.printer.close();
    printer_failure = device.failure();
    console.finish();
    if (output_failure == OutputFailure::none) output_failure = console.output_failure();
    reader_gone = console.output_reader_gone();
  }
  exit.status = status_after_output(exit.status, output_failure, reader_gone);
  const HANDLE error = standard_handle(STD_ERROR_HANDLE);
  if (exit.status == exit_internal) write_all(error, exit.after_restore + "\n");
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
