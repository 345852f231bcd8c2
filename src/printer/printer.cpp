/*
 * Turns text and numbers into device bytes while tracking the print column. Items, line ends and
 * single bytes all pass through send_printer_byte, which opens the device on demand, and then
 * pass_byte, which keeps the column and the carriage return state.
 */
#include "printer/printer.hpp"

#include "numbers/number_text.hpp"
#include "screen/control_bytes.hpp"
#include "screen/screen.hpp"

namespace talmoren {

// ---------------------------------------------------------------------------
// PrinterChannel

PrinterChannel::PrinterChannel(PrinterDevice& device) : device_(device) {}

void PrinterChannel::send_printer_byte(std::uint8_t byte, bool line_end_lf) {
  if (!printer_open_) {
    device_.open();
    // Set only after open() returns, so an open that throws is tried again at the next byte.
    printer_open_ = true;
  }
  pass_byte(byte, line_end_lf);
  // The 80th printable byte brings the column to 80 and breaks the line at once, without waiting
  // for an 81st.
  if (byte >= ctl::first_printable && printer_column_ >= printer_width) {
    pass_byte(ctl::cr, false);
  }
}

void PrinterChannel::pass_byte(std::uint8_t byte, bool line_end_lf) {
  if (byte >= ctl::first_printable) {
    ++printer_column_;
  } else if (byte == ctl::cr) {
    printer_column_ = 0;
  } else if (byte == ctl::bs && printer_column_ > 0) {
    --printer_column_;
  }

  // Only a flagged line feed right after a carriage return is dropped, because the last line here
  // already sent one with that return.
  if (!(line_end_lf && byte == ctl::lf && last_was_cr_)) device_.write_byte(byte);
  last_was_cr_ = byte == ctl::cr;
  if (byte == ctl::cr) device_.write_byte(ctl::lf);
}

void PrinterChannel::write_item(const Text& item) {
  if (needs_line_end_before(printer_column_, printer_width, item.size())) end_line();
  for (const char ch : item) send_printer_byte(static_cast<std::uint8_t>(ch));
}

void PrinterChannel::write_text(const Text& text) {
  write_item(text);
}

void PrinterChannel::write_number(Single value) {
  write_item(number_text(value) + ' ');
}

void PrinterChannel::end_line() {
  send_printer_byte(ctl::cr);
  send_printer_byte(ctl::lf, true);
}

void PrinterChannel::end_page() {
  if (printer_open_) device_.end_page();
}

void PrinterChannel::close() {
  if (!printer_open_) return;
  // Cleared before the device closes, so the channel counts as closed even if that call throws.
  printer_open_ = false;
  device_.close();
}

}  // namespace talmoren
