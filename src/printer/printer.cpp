#include "printer/printer.hpp"

#include "numbers/number_text.hpp"
#include "screen/screen.hpp"

namespace talmoren {

namespace {

constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t line_feed = 10;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t first_printable = 32;

}  // namespace

// ---------------------------------------------------------------------------
// PrinterChannel

PrinterChannel::PrinterChannel(PrinterDevice& device) : device_(device) {}

void PrinterChannel::send_printer_byte(std::uint8_t byte, bool line_end_lf) {
  if (!printer_open_) {
    device_.open();
    printer_open_ = true;
  }
  pass_byte(byte, line_end_lf);
  if (byte >= first_printable && printer_column_ >= printer_width) {
    pass_byte(carriage_return, false);
  }
}

void PrinterChannel::pass_byte(std::uint8_t byte, bool line_end_lf) {
  if (byte >= first_printable) {
    ++printer_column_;
  } else if (byte == carriage_return) {
    printer_column_ = 0;
  } else if (byte == backspace && printer_column_ > 0) {
    --printer_column_;
  }

  if (!(line_end_lf && byte == line_feed && last_was_cr_)) device_.write_byte(byte);
  last_was_cr_ = byte == carriage_return;
  if (byte == carriage_return) device_.write_byte(line_feed);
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
  send_printer_byte(carriage_return);
  send_printer_byte(line_feed, true);
}

void PrinterChannel::end_page() {
  if (printer_open_) device_.end_page();
}

void PrinterChannel::close() {
  if (!printer_open_) return;
  printer_open_ = false;
  device_.close();
}

}  // namespace talmoren
