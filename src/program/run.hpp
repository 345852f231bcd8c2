// The run of the program around the calculation cycle, the same on every
// platform: the command line, the start-up entry's text before anything
// else, the cycle on the platform's console and printer, and the end (the
// console given back, the status after a failed output, the lines for
// standard error). Each platform's entry point gives what is its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "printer/printer_device.hpp"
#include "screen/platform.hpp"
#include "streams/byte_streams.hpp"

namespace talmoren {

// The console and the printer of one run, taken by the platform. Its end
// puts away the printer and then the console.
class Session {
 public:
  virtual ~Session() = default;
  virtual Console& console() = 0;
  virtual PrinterDevice& printer() = 0;
  // The run is drawn on a screen that vanishes when the console is given
  // back (read before restore()).
  virtual bool uses_alternate_screen() const = 0;
  // Gives the console back as it was.
  virtual void restore() = 0;
  // Standard output sent by the console: the platform's error number of
  // its first failed write (0 when none), and whether its reader has gone.
  virtual int output_failure() const = 0;
  virtual bool output_reader_gone() const = 0;
  // Which printer failed, and why; empty when none did.
  virtual std::string printer_failure() const = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // Standard output while no console holds it (before and after the run).
  virtual ByteStreams& standard_output() = 0;
  // Written to standard error at once.
  virtual void write_error(std::string_view text) = 0;
  // "talmoren: standard output: " and the reason of the error, with a line
  // end.
  virtual std::string output_failure_line(int error) = 0;
  // The --printers report and its status.
  virtual std::string printers_report(int& status) = 0;
  // Takes the console and the printer.
  virtual std::unique_ptr<Session> open_session() = 0;
};

// The whole run, with the program's arguments (argv[0] its name) and its
// environment: the exit status.
int run_main(int argc, const char* const* argv, const char* const* environment, Platform& platform);

// Output that did not arrive is not a success. A reader that went away
// ends the run quietly; any other failure is named once on standard error.
// A status that already tells of a failure stands.
int status_after_output(int status, int failure, bool reader_gone, Platform& platform);

}  // namespace talmoren
