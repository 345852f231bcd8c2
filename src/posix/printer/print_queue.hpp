// A destination of the print service as the printer: each page is one job
// named "talmoren report" of plain text, holding exactly the bytes a printer
// device would get. The destination is found at the page's first byte; the
// job is made at its end, when the lines the page has are known (a line
// that reaches column 80 adds one), so that a page printer fits them all
// to one sheet, and the page goes as the job's one document. A page counts
// as printed only once the service has confirmed the whole document; every
// request to the service ends within the timeout, however the service
// answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "printer/printer_device.hpp"
#include "printer/printer_failure.hpp"
#include "printer/wait_bounds.hpp"

namespace talmoren {

// The error number of a failed request to the print service, by its IPP
// status: no service or no such destination 68, a destination that takes no
// jobs 25, not allowed 70, no answer in time 24, any other 57.
std::uint8_t print_service_error_number(int ipp_status, bool timed_out);

class PrintQueue final : public PrinterDevice {
 public:
  // `bounds`: how long one request to the service may take, and a cancel;
  // `name`: the destination open() finds.
  explicit PrintQueue(const WaitBounds& bounds, std::string name = "");
  ~PrintQueue() override;
  PrintQueue(const PrintQueue&) = delete;
  PrintQueue& operator=(const PrintQueue&) = delete;

  // Connects to the print service (CUPS_SERVER, client.conf or the local
  // one) and finds the destination `name`. Throws PrinterFailure when the
  // service cannot be reached, has no such destination or the destination is
  // stopped.
  void open(const std::string& name);
  // The same for the destination named at construction.
  void open() override;
  // The same for the user's default destination (LPDEST, PRINTER, lpoptions,
  // the service's own). Returns false, with nothing open, when the service
  // cannot be reached or has no default; throws PrinterFailure for others.
  bool open_default();

  // What the print service knows, for `talmoren --printers`: its
  // destinations with their state ("idle, accepting jobs") and its own
  // default; or, when it cannot be reached, why not.
  struct Destination {
    std::string name;
    std::string state;
    bool stopped = false;
    bool accepting = true;
  };
  struct Survey {
    bool reached = false;
    std::string server;
    std::string reason;
    std::vector<Destination> destinations;
    std::string service_default;
  };
  static Survey survey(std::chrono::milliseconds timeout);

  // The destination's name once open.
  const std::string& name() const;
  // The print server it was looked for on, for messages: a socket's path,
  // or a host with its port ("" before the service's library is loaded).
  static std::string server();

  // Adds the byte to the page.
  void write_byte(std::uint8_t byte) override;
  // Makes the page's job and sends the page, if it has a byte: the
  // service's answer to the document (or, when the answer was lost, the
  // job's state read back) must say that it has the whole page. Throws
  // PrinterFailure otherwise, the job left open for close() to cancel.
  void end_page() override;
  // Cancels a job that was begun and not completed (waiting for the service
  // no longer than the cancel bound), then disconnects. Never fails.
  void close() override;
  // What the last close() could not cancel ("job 41 left with the print
  // service: ..."), "" when there was nothing left.
  const std::string& cancel_note() const;

  // While a job is open the fatal signals are held back. One that comes
  // then breaks off the request at once; the job is cancelled (within the
  // cancel bound) and the signal is let through, which ends the program.
  // What could not be cancelled is kept as one line for standard error,
  // which the signal's handler writes with this (async-signal-safe) once it
  // has given the terminal back.
  static void write_note_after_signal();

 private:
  struct Impl;
  std::string wanted_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace talmoren
