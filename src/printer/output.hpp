// Print statements: items go to the screen, or to the printer for the one
// statement after select_printer(); every line end returns to the screen.
// The screen is shown before every item for the printer, whose write may
// block.
#pragma once

#include "printer/printer.hpp"
#include "screen/screen.hpp"

namespace talmoren {

class Output {
 public:
  Output(Screen& screen, PrinterChannel& printer) : screen_(screen), printer_(printer) {}

  void select_printer() { to_printer_ = true; }
  void write_text(const Text& text) {
    if (to_printer_) {
      screen_.show();
      printer_.write_text(text);
    } else {
      screen_.write_text(text);
    }
  }
  void write_number(Single value) {
    if (to_printer_) {
      screen_.show();
      printer_.write_number(value);
    } else {
      screen_.write_number(value);
    }
  }
  void end_line() {
    if (to_printer_) {
      to_printer_ = false;
      screen_.show();
      printer_.end_line();
    } else {
      screen_.end_line();
    }
  }
  // The channel goes back to the screen without a line end (error path).
  void reset_channel() { to_printer_ = false; }

  PrinterChannel& printer() { return printer_; }

 private:
  Screen& screen_;
  PrinterChannel& printer_;
  bool to_printer_ = false;
};

}  // namespace talmoren
