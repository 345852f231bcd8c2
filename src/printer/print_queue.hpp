// A destination of the print service as the printer: each page is one job
// named "talmoren report" of plain text, holding exactly the bytes a printer
// device would get. The bytes go out as each line ends, and the job is
// completed at the end of the page, so the printer starts at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace talmoren {

// A failure of the printer: the error number of the fault and the reason in
// the words of the system or of the print service.
struct PrinterFailure {
  std::uint8_t error_number;
  std::string reason;
};

// The error number of a failed request to the print service, by its IPP
// status: no service or no such destination 68, a destination that takes no
// jobs 25, not allowed 70, no answer in time 24, any other 57.
std::uint8_t print_service_error_number(int ipp_status, bool timed_out);

class PrintQueue {
 public:
  // `timeout`: how long the service may take to answer or to take data.
  explicit PrintQueue(std::chrono::milliseconds timeout);
  ~PrintQueue();
  PrintQueue(const PrintQueue&) = delete;
  PrintQueue& operator=(const PrintQueue&) = delete;

  // Connects to the print service (CUPS_SERVER, client.conf or the local
  // one) and finds the destination `name`. Throws PrinterFailure when the
  // service cannot be reached, has no such destination or the destination is
  // stopped.
  void open(const std::string& name);
  // The same for the user's default destination (LPDEST, PRINTER, lpoptions,
  // the service's own). Returns false, with nothing open, when the service
  // cannot be reached or has no default; throws PrinterFailure for others.
  bool open_default();

  // The destination's name once open.
  const std::string& name() const;
  // The print server it was looked for on, for messages ("" before the
  // service's library is loaded).
  static std::string server();

  // Begins a job when none is open, then adds the byte; each line feed
  // sends the line.
  void write_byte(std::uint8_t byte);
  // Completes the open job, if any.
  void end_page();
  // Cancels a job that was begun and not completed, then disconnects.
  // Never fails.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace talmoren
