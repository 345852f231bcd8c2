// "LPT1" on Windows as a device of the system that the environment entry
// LPT1 names: a printer port (LPT1..LPT9, PRN), a serial port (COM1..COM9,
// AUX) or a shared printer ("\\server\share"). It is opened as that device
// and sent each byte as one write request of its own, as PC programs
// printed; failures carry the system's words and the error number of the
// condition.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "printer/printer_device.hpp"

namespace talmoren {

class WindowsDevicePrinter final : public PrinterDevice {
 public:
  WindowsDevicePrinter() = default;
  ~WindowsDevicePrinter() override { close(); }
  WindowsDevicePrinter(const WindowsDevicePrinter&) = delete;
  WindowsDevicePrinter& operator=(const WindowsDevicePrinter&) = delete;

  // The device that open() opens, as LPT1 names it ("lpt1:", "\\server\p").
  void choose(std::wstring name) { name_ = std::move(name); }

  void open() override;
  void write_byte(std::uint8_t byte) override;
  void close() override;

  // The printer and the reason of the last failure; "" while nothing failed.
  const std::string& failure() const { return failure_; }

  // Where P prints, for `talmoren --printers`: the device, and whether it
  // can be opened now; `status` becomes 1 when it cannot.
  static std::string report(const std::wstring& name, int& status);

 private:
  [[noreturn]] void fail(std::uint8_t error_number, const std::string& reason);

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::wstring name_;
  std::string label_;
  std::string failure_;
};

}  // namespace talmoren
