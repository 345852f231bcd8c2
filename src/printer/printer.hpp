// The printer channel: "LPT1" opened at its first byte, one write request per
// byte, CR followed by LF, the break at column 80, and its failures as faults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
  virtual void close() = 0;
};

// "LPT1" on Linux: the character device named by the environment entry LPT1,
// or /dev/lp0.
class LinuxPrinterDevice final : public PrinterDevice {
 public:
  LinuxPrinterDevice();
  ~LinuxPrinterDevice() override;
  LinuxPrinterDevice(const LinuxPrinterDevice&) = delete;
  LinuxPrinterDevice& operator=(const LinuxPrinterDevice&) = delete;
  void open() override;
  void write_byte(std::uint8_t byte) override;
  void close() override;

  // The path the device is opened from: LPT1 when set and not empty,
  // otherwise /dev/lp0. Looked up again at every opening.
  static std::string device_path();
  // The error number of a failed one-byte write, by errno.
  static std::uint8_t write_error_number(int error);

 private:
  std::string path_;
  int fd_ = -1;
  // The settings of a terminal switched to raw mode, put back at close.
  std::unique_ptr<struct ::termios> saved_terminal_;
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
