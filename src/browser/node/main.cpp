// talmoren for node: the batch calculator of a run with both standard
// streams redirected, on the host's files through node (the printer is the
// file that LPT1 names), then the run that every platform shares.
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "browser/node/file_printer.hpp"
#include "numbers/elementary.hpp"
#include "numbers/linked/linked_mpfr.hpp"
#include "posix/process/posix_streams.hpp"
#include "posix/process/standard_stream.hpp"
#include "program/run.hpp"
#include "streams/stream_console.hpp"

extern char** environ;

namespace talmoren {
namespace {

// Holds the console and printer of one run but only borrows the streams, so the platform that owns
// them must outlive it. Output failures are read from those shared streams, printer failures from
// the device.
class NodeSession final : public Session {
 public:
  explicit NodeSession(PosixStreams& streams) : streams_(streams), console_(streams) {}
  Console& console() override { return console_; }
  PrinterDevice& printer() override { return device_; }
  bool uses_alternate_screen() const override { return false; }
  // There is no screen to put back, so restoring only finishes the console.
  void restore() override { console_.finish(); }
  int output_failure() const override { return streams_.failure(); }
  bool output_reader_gone() const override { return streams_.reader_gone(); }
  std::string printer_failure() const override { return device_.failure(); }

 private:
  PosixStreams& streams_;
  StreamConsole console_;
  FilePrinterDevice device_;
};

class NodePlatform final : public Platform {
 public:
  ByteStreams& standard_output() override { return streams_; }
  void write_error(std::string_view text) override { write_standard_error(text); }
  std::string output_failure_line(int error) override {
    // The qualifier is needed: the bare name would find this member first and call itself without
    // end.
    return talmoren::output_failure_line(error);
  }
  std::string printers_report(int& status) override {
    // Always reports success, since LPT1 is not looked up here; a bad path shows only when the
    // printer is opened.
    status = 0;
    return "LPT1: the file that the environment entry LPT1 names\n";
  }
  std::unique_ptr<Session> open_session() override {
    return std::make_unique<NodeSession>(streams_);
  }

 private:
  PosixStreams streams_{STDIN_FILENO, STDOUT_FILENO};
};

}  // namespace
}  // namespace talmoren

int main(int argc, char** argv) {
  // Set before run_main, so the lookup is in place before any calculation starts.
  talmoren::elementary::set_mpfr_lookup(talmoren::linked_mpfr_entry);
  talmoren::NodePlatform platform;
  return talmoren::run_main(argc, argv, environ, platform);
}
