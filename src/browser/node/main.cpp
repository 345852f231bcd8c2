// talmoren for node: the batch calculator of a run with both standard
// streams redirected, on the host's files through node (the printer is the
// file that LPT1 names).
#include <unistd.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "browser/node/batch_console.hpp"
#include "browser/node/file_printer.hpp"
#include "calc/cycle.hpp"
#include "numbers/elementary.hpp"
#include "numbers/linked/linked_mpfr.hpp"
#include "posix/process/standard_stream.hpp"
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

// Output that did not arrive is not a success; a reader that went away
// ends the run quietly. A status that already tells of a failure stands.
int status_after_output(int status, int failure, bool reader_gone) {
  using namespace talmoren;
  if (reader_gone) return status == exit_ok ? exit_reader_gone : status;
  if (failure == 0) return status;
  write_all(STDERR_FILENO, output_failure_line(failure));
  return status == exit_ok ? exit_fault : status;
}

int run() {
  using namespace talmoren;
  BatchConsole console(STDIN_FILENO, STDOUT_FILENO);
  // Before any other output.
  for (const char c : no87_text(environ)) console.write_output_byte(static_cast<std::uint8_t>(c));
  FilePrinterDevice device;
  ProgramExit exit;
  {
    Machine machine(console, device);
    System& system = machine.system();
    try {
      exit = run_program(system);
    } catch (const std::exception& e) {
      exit = ProgramExit{exit_internal, std::string("talmoren: internal error: ") + e.what()};
    }
    system.printer.close();
  }
  console.finish();
  exit.status =
      status_after_output(exit.status, console.output_failure(), console.output_reader_gone());
  if (exit.status == exit_internal) write_all(STDERR_FILENO, exit.after_restore + "\n");
  if (!device.failure().empty()) write_all(STDERR_FILENO, "talmoren: " + device.failure() + "\n");
  return exit.status;
}

}  // namespace

int main(int argc, char** argv) {
  talmoren::elementary::set_mpfr_lookup(talmoren::linked_mpfr_entry);
  if (!talmoren::keep_memory_for_reports()) {
    write_all(STDERR_FILENO, "talmoren: Out of memory\n");
    return talmoren::exit_fault;
  }
  try {
    talmoren::CommandLine line = talmoren::read_command_line(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (line.list_printers) {
      line.out = "LPT1: the file that the environment entry LPT1 names\n";
      line.status = talmoren::exit_ok;
    }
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
