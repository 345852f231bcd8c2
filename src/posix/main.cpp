// talmoren on a POSIX system: the terminal (or the standard streams) as the
// console, a printer of this system's kinds, then the run that every
// platform shares.
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "numbers/elementary.hpp"
#include "posix/printer/linux_printer.hpp"
#include "posix/printer/printer_list.hpp"
#include "posix/process/mpfr_loader.hpp"
#include "posix/process/posix_streams.hpp"
#include "posix/process/standard_stream.hpp"
#include "posix/terminal/terminal.hpp"
#include "program/run.hpp"

extern char** environ;

namespace talmoren {
namespace {

class PosixSession final : public Session {
 public:
  Console& console() override { return console_; }
  PrinterDevice& printer() override { return device_; }
  bool uses_alternate_screen() const override { return console_.uses_alternate_screen(); }
  void restore() override { console_.restore(); }
  int output_failure() const override { return console_.output_failure(); }
  bool output_reader_gone() const override { return console_.output_reader_gone(); }
  std::string printer_failure() const override { return device_.failure(); }

 private:
  TerminalConsole console_;
  LinuxPrinterDevice device_;
};

class PosixPlatform final : public Platform {
 public:
  ByteStreams& standard_output() override { return out_; }
  void write_error(std::string_view text) override { write_standard_error(text); }
  std::string output_failure_line(int error) override {
    return talmoren::output_failure_line(error);
  }
  std::string printers_report(int& status) override { return talmoren::printers_report(status); }
  std::unique_ptr<Session> open_session() override {
    // A fatal signal hands back a terminal line standing for the printer
    // too, before the console's terminal.
    TerminalConsole::set_fatal_signal_cleanup(LinuxPrinterDevice::restore_after_signal);
    // A print job the signal broke off and the service did not cancel is
    // said once the terminal is given back.
    TerminalConsole::set_fatal_signal_note(LinuxPrinterDevice::note_after_signal);
    return std::make_unique<PosixSession>();
  }

 private:
  PosixStreams out_{STDIN_FILENO, STDOUT_FILENO};
};

}  // namespace
}  // namespace talmoren

int main(int argc, char** argv) {
  // Before anything opens a file.
  talmoren::open_closed_standard_streams();
  talmoren::ignore_write_signals();
  // MPFR is loaded at the first function that needs it, if one does.
  talmoren::elementary::set_mpfr_lookup(talmoren::load_mpfr_entry);
  talmoren::PosixPlatform platform;
  return talmoren::run_main(argc, argv, environ, platform);
}
