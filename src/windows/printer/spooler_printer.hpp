// A printer of the Windows spooler: the user's default printer or the one
// of a given name. Each page is one document of the spooler, its bytes
// unchanged (data type RAW), each byte one write request of its own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "printer/printer_device.hpp"

namespace talmoren {

class WindowsSpoolerPrinter final : public PrinterDevice {
 public:
  WindowsSpoolerPrinter() = default;
  ~WindowsSpoolerPrinter() override { close(); }
  WindowsSpoolerPrinter(const WindowsSpoolerPrinter&) = delete;
  WindowsSpoolerPrinter& operator=(const WindowsSpoolerPrinter&) = delete;

  // The printer that open() opens: its name, or "" for the user's default.
  void choose(std::wstring name) { name_ = std::move(name); }

  void open() override;
  void write_byte(std::uint8_t byte) override;
  void end_page() override;
  void close() override;

  // The printer and the reason of the last failure; "" while nothing failed.
  const std::string& failure() const { return failure_; }

  // The error number for a spooler's report on a write.
  static std::uint8_t error_number_of(DWORD error);
  // The system's words for an error code, one line without its full stop.
  static std::string words_of(DWORD error);
  // The user's default printer, "" when there is none.
  static std::wstring default_printer();
  // Where P prints and the printers there are, for `talmoren --printers`.
  static std::string report(const std::wstring& name, int& status);

 private:
  [[noreturn]] void fail(std::uint8_t error_number, const std::string& reason);
  void start_document();
  void end_document();

  HANDLE handle_ = nullptr;
  bool in_document_ = false;
  std::wstring name_;
  std::string label_;
  std::string failure_;
};

// UTF-16 text of the system as UTF-8.
std::string utf8_of(const std::wstring& text);

}  // namespace talmoren
