// A PDF file as the printer: each report is one sheet of it (pdf_page.hpp)
// on the user's paper as libpaper finds it. The file holds
// the pages of this run, and is replaced only once a page is complete: the
// PDF is written to a new file in the same folder, which then takes the
// path's name; a symbolic link is written through (the new file is made
// beside the file it names and takes that name). A failed print leaves the
// path as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/pdf_page.hpp"
#include "printer/printer_choice.hpp"
#include "printer/printer_device.hpp"
#include "printer/printer_failure.hpp"

namespace talmoren {

// The user's paper as libpaper finds it (PAPERSIZE, then the file PAPERCONF
// or /etc/papersize names), else the locale's (LC_PAPER): its name and size
// in points. Throws PrinterFailure when libpaper cannot be loaded or does
// not know the name.
PaperSize user_paper();

class PdfPrinter final : public PrinterDevice {
 public:
  // `path`: the file open() makes the run's PDF of.
  explicit PdfPrinter(std::string path = "") : path_(std::move(path)) {}
  ~PdfPrinter() override;
  PdfPrinter(const PdfPrinter&) = delete;
  PdfPrinter& operator=(const PdfPrinter&) = delete;

  // Finds the paper and loads the PDF library, and makes the new file in
  // the path's folder. Throws PrinterFailure with the system's words when
  // either fails (a missing folder: 68).
  void open(const std::string& path);
  // The same for the path named at construction.
  void open() override;
  void write_byte(std::uint8_t byte) override;
  // The page is complete: the file now holds every page of the run.
  // Throws PrinterFailure when it cannot be written; the path keeps what it
  // had.
  void end_page() override;
  // Removes the new file of a page that was not completed. Never fails.
  void close() override;

 private:
  void make_new_file();
  void remove_new_file();
  [[noreturn]] void fail_page(int error);

  std::string path_;
  std::string target_;  // the file the path names, its links followed
  std::string new_path_;
  int fd_ = -1;
  PaperSize paper_;
  std::vector<std::string> pages_;  // completed pages, then the one being written
  bool page_open_ = false;
};

}  // namespace talmoren
