// The printer channel: "LPT1" opened at its first byte, one write request per
// byte, CR followed by LF, the break at column 80, and its failures as faults.
// The Linux device behind "LPT1": a print queue, a character device or a
// file standing for the printer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "numbers/numeric.hpp"
#include "numbers/text.hpp"

struct termios;

namespace talmoren {

// The operating system's side of the printer device. Failures throw Fault
// with the error number of the condition.
class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual void open() = 0;
  virtual void write_byte(std::uint8_t byte) = 0;
  // The last byte of a page has been written: a printer that gathers a page
  // before it prints (a print queue's job) may print it now. A device that
  // prints as it receives has nothing to do.
  virtual void end_page() {}
  virtual void close() = 0;
};

class PrintQueue;

// "LPT1" on Linux, chosen by the environment entry LPT1 at every opening:
// unset or empty, the print service's default destination, or /dev/lp0 when
// the service has none or cannot be reached; a name without '/', that
// destination of the print service; a path, a character device (a terminal
// line is switched to raw mode) or an existing regular file that each page
// is added to. Nothing is ever created.
class LinuxPrinterDevice final : public PrinterDevice {
 public:
  // How long a write may make no progress before it fails with "Device
  // timeout"; the print service gets as long to answer.
  static constexpr std::chrono::milliseconds default_stall_timeout{30000};

  explicit LinuxPrinterDevice(std::chrono::milliseconds stall_timeout = default_stall_timeout);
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
  enum class TargetKind { service_default, queue, path };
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

 private:
  void open_target();
  void open_path(const std::string& path);
  void write_to_fd(std::uint8_t byte);
  [[noreturn]] void fail(std::uint8_t error_number, const std::string& reason);
  void close_fd();

  std::chrono::milliseconds stall_timeout_;
  std::string label_;  // "/dev/lp0" or "\"Office_Laser\"", for failure()
  std::string failure_;
  int fd_ = -1;
  // The settings of a terminal switched to raw mode, put back at close.
  std::unique_ptr<struct ::termios> saved_terminal_;
  std::unique_ptr<PrintQueue> queue_;
};

class PrinterChannel {
 public:
  explicit PrinterChannel(PrinterDevice& device);

  void write_text(const Text& text);
  void write_number(Single value);
  void end_line();

  // Every byte for the printer passes through here. `line_end_lf` marks the
  // line feed of a line end, dropped after a carriage return.
  void send_printer_byte(std::uint8_t byte, bool line_end_lf = false);
  // The page's last line has been sent: tells an open device so.
  void end_page();
  // Closes the device if it is open; the next byte opens it again.
  void close();

  bool printer_open() const { return printer_open_; }
  std::uint8_t printer_column() const { return printer_column_; }

  static constexpr std::uint8_t printer_width = 80;

 private:
  // Steps 2 to 5 of a byte: column, the write (or the dropped line feed),
  // last_was_cr, and the line feed after a carriage return.
  void pass_byte(std::uint8_t byte, bool line_end_lf);
  // The fit test, then the item's bytes.
  void write_item(const Text& item);

  PrinterDevice& device_;
  bool printer_open_ = false;
  std::uint8_t printer_column_ = 0;
  bool last_was_cr_ = false;
};

}  // namespace talmoren
