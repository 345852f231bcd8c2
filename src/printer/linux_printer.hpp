// The Linux device behind "LPT1": a print queue, a character device or a
// file standing for the printer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "printer/printer_device.hpp"

struct termios;

namespace talmoren {

class PdfPrinter;
class PrintQueue;

// "LPT1" on Linux, chosen by the environment entry LPT1 at every opening:
// unset or empty, the print service's default destination, or /dev/lp0 when
// the service has none or cannot be reached; a name without '/', that
// destination of the print service; a path (or a name) that ends in ".pdf",
// a PDF file of the run's reports, made or replaced once each page is
// complete; another path, a character device (a terminal line is switched
// to raw mode) or an existing regular file that each page is added to,
// whole, under a lock. Nothing else is ever created.
class LinuxPrinterDevice final : public PrinterDevice {
 public:
  // How long a write may make no progress before it fails with "Device
  // timeout"; the print service gets as long to answer.
  static constexpr std::chrono::milliseconds default_stall_timeout{30000};

  // The printer of a run that names none and whose print service has no
  // default (or cannot be reached).
  static constexpr const char* default_device_path = "/dev/lp0";

  // `default_device` stands for /dev/lp0 (tests name a path of their own).
  explicit LinuxPrinterDevice(std::chrono::milliseconds stall_timeout = default_stall_timeout,
                              std::string default_device = default_device_path);
  ~LinuxPrinterDevice() override;
  LinuxPrinterDevice(const LinuxPrinterDevice&) = delete;
  LinuxPrinterDevice& operator=(const LinuxPrinterDevice&) = delete;
  void open() override;
  void write_byte(std::uint8_t byte) override;
  void end_page() override;
  // Puts a terminal line's settings back, cancels a job that was begun and
  // not completed, and disconnects. Never fails.
  void close() override;

  // What the value of LPT1 names.
  enum class TargetKind { service_default, queue, path, pdf };
  struct Target {
    TargetKind kind;
    std::string name;  // the queue or the path; "" for the default
  };
  static Target printer_target();
  // The error number of a failed one-byte write, by errno.
  static std::uint8_t write_error_number(int error);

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
  void open_target();
  void open_path(const std::string& path);
  void write_to_fd(std::uint8_t byte);
  void lock_page();
  void unlock_page();
  [[noreturn]] void fail(std::uint8_t error_number, const std::string& reason);
  void close_fd();

  std::chrono::milliseconds stall_timeout_;
  std::string default_device_;
  std::string label_;  // "/dev/lp0" or "\"Office_Laser\"", for failure()
  std::string failure_;
  int fd_ = -1;
  // A file standing for the printer is locked (flock) from a page's first
  // byte to its end, so that two programs printing to it add whole pages.
  bool is_file_ = false;
  bool page_locked_ = false;
  // The settings of a terminal switched to raw mode, put back at close.
  std::unique_ptr<struct ::termios> saved_terminal_;
  std::unique_ptr<PrintQueue> queue_;
  std::unique_ptr<PdfPrinter> pdf_;
};

}  // namespace talmoren
