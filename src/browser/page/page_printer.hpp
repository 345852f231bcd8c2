// "LPT1" of the page: the report's bytes are gathered, and at the page's end
// the page shows them as a sheet, opens the browser's print dialog with it
// and offers the same report as a PDF file to save. It never fails.
#pragma once

#include <string>

#include "printer/printer_device.hpp"

namespace talmoren {

class PagePrinterDevice final : public PrinterDevice {
 public:
  void open() override;
  void write_byte(std::uint8_t byte) override;
  void end_page() override;
  void close() override;

  // The bytes of the page being printed (for the tests).
  const std::string& page() const { return page_; }

 private:
  std::string page_;
};

}  // namespace talmoren
