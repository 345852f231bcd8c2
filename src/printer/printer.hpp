// The printer channel: "LPT1" opened at its first byte, one write request per
// byte, CR followed by LF, the break at column 80, and its failures as faults.
#pragma once

#include <cstdint>

#include "numbers/numeric.hpp"
#include "numbers/text.hpp"
#include "printer/printer_device.hpp"

namespace talmoren {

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
