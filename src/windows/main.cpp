// talmoren for Windows: the shared run (program/run.hpp) on this system's
// console, streams and printer. The standard streams are handles used in
// binary: the bytes the program reads and writes are the Linux program's,
// CR LF included, and it ends with the same exit statuses. On a console it
// runs full screen (windows/console); with both streams redirected, as a
// batch on the console of byte streams (streams/).
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "numbers/elementary.hpp"
#include "numbers/linked/linked_mpfr.hpp"
#include "program/run.hpp"
#include "runtime/exit_status.hpp"
#include "streams/stream_console.hpp"
#include "windows/console/windows_console.hpp"
#include "windows/printer/windows_printer.hpp"
#include "windows/process/handle_stream.hpp"

namespace {

using namespace talmoren;

// On the console, full screen: its own screen buffer, given back at the end.
class ConsoleSession final : public Session {
 public:
  Console& console() override { return console_; }
  PrinterDevice& printer() override { return printer_; }
  // The program's screen buffer is gone once the console is given back.
  bool uses_alternate_screen() const override {
    return console_.uses_own_buffer() && is_console(standard_handle(STD_OUTPUT_HANDLE));
  }
  void restore() override { console_.restore(); }
  int output_failure() const override {
    return static_cast<int>(error_code_of(console_.output_failure()));
  }
  bool output_reader_gone() const override { return console_.output_reader_gone(); }
  std::string printer_failure() const override { return printer_.failure(); }

 private:
  WindowsPrinter printer_;
  windows::WindowsConsole console_;
};

// Both streams redirected: the batch console over the standard handles.
class BatchSession final : public Session {
 public:
  BatchSession(HANDLE input, HANDLE output) : streams_(input, output) {}
  Console& console() override { return console_; }
  PrinterDevice& printer() override { return printer_; }
  bool uses_alternate_screen() const override { return false; }
  void restore() override { console_.finish(); }
  int output_failure() const override { return streams_.failure(); }
  bool output_reader_gone() const override { return streams_.reader_gone(); }
  std::string printer_failure() const override { return printer_.failure(); }

 private:
  WindowsPrinter printer_;
  HandleStreams streams_;
  StreamConsole console_{streams_};
};

class WindowsPlatform final : public Platform {
 public:
  WindowsPlatform()
      : input_(standard_handle(STD_INPUT_HANDLE)),
        output_(standard_handle(STD_OUTPUT_HANDLE)),
        error_(standard_handle(STD_ERROR_HANDLE)),
        out_(input_, output_) {}

  ByteStreams& standard_output() override { return out_; }
  void write_error(std::string_view text) override {
    HandleOutput err(error_);
    err.put(text);
    err.flush();  // nothing to do about a failed standard error
  }
  std::string output_failure_line(int error) override {
    return talmoren::output_failure_line(output_failure_of(static_cast<DWORD>(error)));
  }
  std::string printers_report(int& status) override { return WindowsPrinter::report(status); }
  // The console when either stream is one (keys from it, or the screen on
  // it); a batch with both redirected.
  std::unique_ptr<Session> open_session() override {
    out_.flush();
    if (is_console(input_) || is_console(output_)) {
      // Closing the window ends the run as a hang-up does on Linux.
      windows::WindowsConsole::set_end_hook(nullptr, exit_hang_up);
      return std::make_unique<ConsoleSession>();
    }
    return std::make_unique<BatchSession>(input_, output_);
  }

 private:
  HANDLE input_;
  HANDLE output_;
  HANDLE error_;
  HandleStreams out_;
};

}  // namespace

int main(int argc, char** argv) {
  // MPFR is linked into the program.
  elementary::set_mpfr_lookup(linked_mpfr_entry);
  WindowsPlatform platform;
  return run_main(argc, argv, _environ, platform);
}
