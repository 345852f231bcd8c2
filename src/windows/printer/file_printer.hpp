// "LPT1" on Windows as a file standing for the printer: the environment
// entry LPT1 names an existing file, and each byte is added at its end.
// Nothing is ever created; a name that is not an existing file (or LPT1
// unset) is "Device unavailable" at the first byte, with the system's words.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "printer/printer_device.hpp"

namespace talmoren {

class WindowsFilePrinter final : public PrinterDevice {
 public:
  WindowsFilePrinter() = default;
  ~WindowsFilePrinter() override { close(); }
  WindowsFilePrinter(const WindowsFilePrinter&) = delete;
  WindowsFilePrinter& operator=(const WindowsFilePrinter&) = delete;

  void open() override;
  void write_byte(std::uint8_t byte) override;
  void close() override;

  // The printer and the reason of the last failure ("printer C:\x.prn: No
  // such file or directory"); "" while nothing failed.
  const std::string& failure() const { return failure_; }

  // The words for a Windows error code, as the Linux program says them for
  // the same condition.
  static const char* reason_of(DWORD error);

  // Where P prints, for `talmoren --printers`: the file LPT1 names, or
  // that there is none; `status` becomes 1 when P would find nothing.
  static std::string report(int& status);

 private:
  [[noreturn]] void fail(std::uint8_t error_number, const std::string& reason);

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::string label_;
  std::string failure_;
};

}  // namespace talmoren
