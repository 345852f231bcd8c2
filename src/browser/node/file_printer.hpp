// "LPT1" of the node build: the path in the environment entry LPT1, an
// existing regular file that each byte of a page is added to at its end.
// Nothing is ever created; a path that is not there, or no LPT1 at all, is
// "Device unavailable" at the first byte.
#pragma once

#include <string>

#include "printer/printer_device.hpp"

namespace talmoren {

class FilePrinterDevice final : public PrinterDevice {
 public:
  FilePrinterDevice() = default;
  ~FilePrinterDevice() override;
  FilePrinterDevice(const FilePrinterDevice&) = delete;
  FilePrinterDevice& operator=(const FilePrinterDevice&) = delete;

  void open() override;
  void write_byte(std::uint8_t byte) override;
  void close() override;

  // The printer and the reason of the last failure ("printer report.prn:
  // No such file or directory"); "" while nothing failed.
  const std::string& failure() const { return failure_; }

 private:
  [[noreturn]] void fail(std::uint8_t error_number, const std::string& reason);

  std::string label_;
  std::string failure_;
  int fd_ = -1;
};

}  // namespace talmoren
