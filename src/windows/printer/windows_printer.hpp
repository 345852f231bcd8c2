// "LPT1" on Windows: chosen at each opening from the environment entry LPT1
// (windows_printer_kind): the user's default printer, a printer of the
// spooler by name, a device of the system, a PDF file, or a file standing
// for the printer.
#pragma once

#include <cstdint>
#include <string>

#include "printer/printer_device.hpp"
#include "windows/printer/device_printer.hpp"
#include "windows/printer/file_printer.hpp"
#include "windows/printer/pdf_printer.hpp"
#include "windows/printer/spooler_printer.hpp"

namespace talmoren {

class WindowsPrinter final : public PrinterDevice {
 public:
  void open() override;
  void write_byte(std::uint8_t byte) override { active_->write_byte(byte); }
  void end_page() override { active_->end_page(); }
  void close() override { active_->close(); }

  // The printer and the reason of the last failure; "" while nothing failed.
  const std::string& failure() const {
    if (active_ == &device_) return device_.failure();
    if (active_ == &pdf_) return pdf_.failure();
    return active_ == &spooler_ ? spooler_.failure() : file_.failure();
  }

  // Where P prints, for `talmoren --printers`; `status` becomes 1 when P
  // would find nothing.
  static std::string report(int& status);

 private:
  WindowsFilePrinter file_;
  WindowsSpoolerPrinter spooler_;
  WindowsDevicePrinter device_;
  WindowsPdfPrinter pdf_;
  PrinterDevice* active_ = &file_;
};

}  // namespace talmoren
