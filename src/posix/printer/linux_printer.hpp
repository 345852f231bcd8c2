// The Linux device behind "LPT1": the chooser of a print queue, a PDF
// file, a character device or a file standing for the printer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "printer/printer_device.hpp"
#include "printer/wait_bounds.hpp"

namespace talmoren {

class PrintQueue;

// "LPT1" on Linux, chosen by the environment entry LPT1 at every opening:
// unset or empty, the print service's default destination, or /dev/lp0 when
// the service has none or cannot be reached; a name without '/', that
// destination of the print service (PrintQueue); a path (or a name) that
// ends in ".pdf", a PDF file of the run's reports, made or replaced once
// each page is complete (PdfPrinter); another path, a character device or
// an existing regular file (DescriptorPrinter). Nothing else is ever
// created. Each kind is a PrinterDevice of its own; this one picks it,
// hands it the bytes and keeps the words of its failure.
class LinuxPrinterDevice final : public PrinterDevice {
 public:
  // The bounds of a run that sets none.
  static constexpr WaitBounds default_bounds{};
  // How long a write may make no progress before it fails with "Device
  // timeout"; the print service gets as long to answer.
  static constexpr std::chrono::milliseconds default_stall_timeout = default_bounds.stalled_device;

  // The printer of a run that names none and whose print service has no
  // default (or cannot be reached).
  static constexpr const char* default_device_path = "/dev/lp0";

  // `default_device` stands for /dev/lp0 (tests name a path of their own);
  // `bound` is every bound of WaitBounds (tests make them short).
  explicit LinuxPrinterDevice(std::chrono::milliseconds bound = default_stall_timeout,
                              std::string default_device = default_device_path);
  ~LinuxPrinterDevice() override;
  LinuxPrinterDevice(const LinuxPrinterDevice&) = delete;
  LinuxPrinterDevice& operator=(const LinuxPrinterDevice&) = delete;
  void open() override;
  void write_byte(std::uint8_t byte) override;
  void end_page() override;
  // Closes the kind that is open: a terminal line's settings put back, a
  // job that was begun and not completed cancelled. Never fails.
  void close() override;

  // What the value of LPT1 names.
  enum class TargetKind { service_default, queue, path, pdf };
  struct Target {
    TargetKind kind;
    std::string name;  // the queue or the path; "" for the default
  };
  static Target printer_target();

  // The printer and the reason of the last failure in the words of the
  // system or the print service ("printer /dev/lp0: No such file or
  // directory"); "" while nothing failed.
  const std::string& failure() const { return failure_; }

  // Puts back the settings of a terminal line that an open device switched
  // to raw mode. Async-signal-safe, for the handlers of fatal signals.
  static void restore_after_signal();
  // Writes to standard error what a print job that a signal broke off has
  // left with the print service, if anything. Async-signal-safe, for the
  // handlers of fatal signals once the terminal is given back.
  static void note_after_signal();

 private:
  std::unique_ptr<PrinterDevice> open_target();
  [[noreturn]] void fail(std::uint8_t error_number, const std::string& reason);

  WaitBounds bounds_;
  std::string default_device_;
  std::string label_;  // "/dev/lp0" or "\"Office_Laser\"", for failure()
  std::string failure_;
  std::unique_ptr<PrinterDevice> kind_;
  PrintQueue* queue_ = nullptr;  // kind_ when it is a queue, for its note
};

}  // namespace talmoren
