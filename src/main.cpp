// talmoren: start-up, then the calculation cycle until one of the ends.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "calc/cycle.hpp"
#include "numbers/numeric.hpp"
#include "runtime/command_line.hpp"
#include "runtime/startup.hpp"
#include "terminal/terminal.hpp"

extern char** environ;

namespace {

constexpr int exit_internal = 70;

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;  // nothing to do about a failed standard output
    done += static_cast<std::size_t>(n);
  }
}

int run() {
  using namespace talmoren;
  put_arithmetic_settings_in_force();
  // Before any other output, and before the terminal is taken.
  write_all(STDOUT_FILENO, no87_text(environ));

  ProgramExit exit;
  {
    TerminalConsole console;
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
    console.restore();
  }
  // The alternate screen is gone: show once more why the program ended.
  if (exit.status == exit_internal) {
    write_all(STDERR_FILENO, exit.after_restore + "\n");
  } else if (!exit.after_restore.empty() && ::isatty(STDOUT_FILENO)) {
    write_all(STDOUT_FILENO, exit.after_restore + "\n");
  }
  return exit.status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Answered before the terminal is taken and before any other output.
    const talmoren::CommandLine line = talmoren::read_command_line(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (!line.run) {
      write_all(STDOUT_FILENO, line.out);
      write_all(STDERR_FILENO, line.err);
      return line.status;
    }
    return run();
  } catch (const std::bad_alloc&) {
    write_all(STDERR_FILENO, "talmoren: Out of memory\n");
    return talmoren::exit_fault;
  }
}
