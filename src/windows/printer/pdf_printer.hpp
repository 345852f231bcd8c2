// "LPT1" on Windows as a PDF file: LPT1 names a path ending in .pdf, and
// each report of the run is one sheet of it (pdf/pdf_page.hpp), on the
// user's paper: PAPERSIZE when set, else the paper of the user's locale
// (its paper setting, LOCALE_IPAPERSIZE). The file is replaced only once a
// page is complete: the PDF is written to a new file in the same folder,
// which then takes the path's name; a path that is a symbolic link is
// written through (the new file is made beside the file it names and takes
// that name). A failed print leaves the path as it was.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/pdf_page.hpp"
#include "printer/printer_device.hpp"

namespace talmoren {

// The user's paper, or false with the reason ("unknown paper size \"b12\"").
bool windows_user_paper(PaperSize& paper, std::string& reason);

class WindowsPdfPrinter final : public PrinterDevice {
 public:
  WindowsPdfPrinter() = default;
  ~WindowsPdfPrinter() override { close(); }
  WindowsPdfPrinter(const WindowsPdfPrinter&) = delete;
  WindowsPdfPrinter& operator=(const WindowsPdfPrinter&) = delete;

  // The path that open() makes the run's PDF of.
  void choose(std::wstring path) { path_ = std::move(path); }

  // Finds the paper and makes the new file in the path's folder; either
  // failing is "Device unavailable" with the reason.
  void open() override;
  void write_byte(std::uint8_t byte) override;
  // The page is complete: the file now holds every page of the run. When
  // it cannot be written, the path keeps what it had.
  void end_page() override;
  // Removes the new file of a page that was not completed. Never fails.
  void close() override;

  // The printer and the reason of the last failure; "" while nothing failed.
  const std::string& failure() const { return failure_; }

  // Where P prints, for `talmoren --printers`: the PDF file and its paper;
  // `status` becomes 1 when the paper is unknown.
  static std::string report(const std::wstring& path, int& status);

 private:
  [[noreturn]] void fail(std::uint8_t error_number, const std::string& reason);
  [[noreturn]] void fail_page(DWORD error);
  void make_new_file();
  void remove_new_file();

  std::wstring path_;
  std::wstring target_;  // the file the path names, its links followed
  std::wstring new_path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  PaperSize paper_;
  std::vector<std::string> pages_;  // completed pages, then the one being written
  bool page_open_ = false;
  std::string label_;
  std::string failure_;
};

}  // namespace talmoren
