// A printer of the Windows spooler: the user's default printer or the one
// of a given name. Each page is one document of the spooler. A printer
// whose driver takes plain text (spooler_path) gets the page's bytes
// unchanged (data type RAW), each byte one write request of its own; every
// other printer gets the page drawn through the graphics interface, its
// lines in a fixed-pitch font sized so that the whole page fits the
// printable area of one sheet (page_layout). The spooler and the graphics
// interface are loaded at the first opening.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "printer/printer_device.hpp"
#include "windows/printer/print_path.hpp"

namespace talmoren {

struct SpoolerEntries;
struct GdiEntries;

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
  // Where P prints and the printers there are, for `talmoren --printers`.
  static std::string report(const std::wstring& name, int& status);

 private:
  [[noreturn]] void fail(std::uint8_t error_number, const std::string& reason);
  // The failure of the last call: its error code's number and words.
  [[noreturn]] void fail_with_last_error();
  // The printer's path, from its driver and attributes.
  SpoolerPath path_of_printer();
  void start_document();
  void end_document();
  // The graphics interface's side: the printer's device context, a
  // document and its page begun at the page's first byte, and the page
  // drawn from its bytes at its end.
  void open_drawing(const std::wstring& name);
  void start_drawing();
  void draw_page();
  void end_drawing();

  const SpoolerEntries* spooler_ = nullptr;
  const GdiEntries* gdi_ = nullptr;
  HANDLE handle_ = nullptr;
  HDC dc_ = nullptr;
  SpoolerPath path_ = SpoolerPath::raw;
  bool in_document_ = false;
  std::string page_;  // the bytes of the page being drawn
  std::wstring name_;
  std::string label_;
  std::string failure_;
};

// UTF-16 text of the system as UTF-8.
std::string utf8_of(const std::wstring& text);

}  // namespace talmoren
