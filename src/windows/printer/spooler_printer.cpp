/*
 * Prints pages through the Windows spooler and lists the printers it has. open() settles the
 * printer's name, opens a handle and picks a path from the driver: raw bytes or a drawn page.
 * write_byte() begins a document at a page's first byte and end_page() finishes it, while the
 * handle stays open for the next page. handle_ and in_document_ carry this state between the
 * calls. Failures here are stored in failure_ and thrown as PrinterFailure. report() stands apart:
 * it opens no printer and returns text.
 */
#include "windows/printer/spooler_printer.hpp"

#include <array>
#include <vector>

#include "numbers/numeric.hpp"
#include "numbers/shown_text.hpp"
#include "printer/printer_failure.hpp"
#include "windows/printer/system_libraries.hpp"

namespace talmoren {

std::string utf8_of(const std::wstring& text) {
  // A length of 0 is an error for WideCharToMultiByte, so empty text is answered here.
  if (text.empty()) return {};
  // The first call only measures. The length is passed, so no terminator is counted or written.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

// Used for failures of a page being printed; open() and start_document() give "Device unavailable"
// whatever the code. A code not listed becomes a device I/O error.
std::uint8_t WindowsSpoolerPrinter::error_number_of(DWORD error) {
  switch (error) {
    case ERROR_NOT_READY:
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
      return err::device_timeout;
    case ERROR_WRITE_FAULT:
      return err::device_fault;
    // A device or disk without room is out of paper, as on every kind.
    case ERROR_OUT_OF_PAPER:
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return err::out_of_paper;
    case ERROR_BAD_UNIT:
    case ERROR_INVALID_PRINTER_NAME:
    case ERROR_INVALID_HANDLE:
    case ERROR_PRINTER_DELETED:
      return err::device_unavailable;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return err::permission_denied;
    default:
      return err::device_io_error;
  }
}

std::string WindowsSpoolerPrinter::words_of(DWORD error) {
  std::array<wchar_t, 512> buffer{};
  // No arguments are passed, so inserts such as %1 must be left as they stand. A code without a
  // message gives length 0, which ends as "system error" and the number.
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
  std::wstring text(buffer.data(), length);
  // System messages end in a full stop and a line end: "Access is denied.\r\n" becomes "Access is
  // denied", fit for the middle of a line.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) return "system error " + std::to_string(error);
  return utf8_of(text);
}

namespace {

// The user's default printer, "" when there is none.
std::wstring default_printer(const SpoolerEntries& spooler) {
  DWORD size = 0;
  // With no buffer the call fails but sets the size, terminator included; the size stays 0 when
  // there is no default.
  spooler.GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  if (spooler.GetDefaultPrinterW(name.data(), &size) == 0) return {};
  // Cuts the terminator, which would otherwise count as a character and make the name unequal to
  // the same name in report()'s list.
  name.resize(wcsnlen(name.c_str(), name.size()));
  return name;
}

}  // namespace

// The names and words come from outside (LPT1, the system): the line holds
// only printable text.
void WindowsSpoolerPrinter::fail(std::uint8_t error_number, const std::string& reason) {
  // Stored before the throw, so failure() still gives the words once the exception has been
  // caught.
  failure_ = "printer " + shown_text(label_) + ": " + shown_text(reason);
  throw PrinterFailure(error_number, failure_);
}

void WindowsSpoolerPrinter::fail_with_last_error() {
  // Taken first, because words_of() makes a system call that may replace the last error.
  const DWORD error = ::GetLastError();
  fail(error_number_of(error), words_of(error));
}

void WindowsSpoolerPrinter::open() {
  // An open printer stays as it is: a name given to choose() meanwhile counts only after close().
  if (handle_ != nullptr) return;
  failure_.clear();
  // A label for failures that come before the real name is known; the name found replaces it
  // below.
  label_ = name_.empty() ? "LPT1" : utf8_of(name_);
  DWORD error = 0;
  spooler_ = spooler_entries(error);
  if (spooler_ == nullptr) fail(err::device_unavailable, "no spooler (" + words_of(error) + ")");
  std::wstring name = name_;
  if (name.empty()) {
    name = default_printer(*spooler_);
    if (name.empty()) {
      error = ::GetLastError();
      fail(err::device_unavailable, "no default printer (" + words_of(error) + ")");
    }
  }
  label_ = utf8_of(name);
  // Every failure to reach the printer is "Device unavailable".
  if (spooler_->OpenPrinterW(name.data(), &handle_, nullptr) == 0) {
    // close() and write_byte() take a null handle as "not open", so nothing may be left in it.
    handle_ = nullptr;
    fail(err::device_unavailable, words_of(::GetLastError()));
  }
  // path_ may still be drawn from an earlier opening. path_of_printer() can call close(), which
  // would then end a drawing that this opening never began.
  path_ = SpoolerPath::raw;
  path_ = path_of_printer();
  if (path_ == SpoolerPath::drawn) open_drawing(name);
}

SpoolerPath WindowsSpoolerPrinter::path_of_printer() {
  DWORD needed = 0;
  // Asks only for the size: the structure and the strings it points to share one buffer of varying
  // length.
  spooler_->GetPrinterW(handle_, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (needed == 0 || spooler_->GetPrinterW(handle_, 2, buffer.data(), needed, &needed) == 0) {
    // Kept before close(), whose own system calls may change the last error.
    const DWORD error = ::GetLastError();
    close();
    fail(err::device_unavailable, words_of(error));
  }
  // pDriverName points into the buffer, so it is converted while the buffer lives.
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  const std::string driver = info->pDriverName != nullptr ? utf8_of(info->pDriverName) : "";
  return spooler_path(driver, (info->Attributes & PRINTER_ATTRIBUTE_RAW_ONLY) != 0);
}

// Called at the first byte of a raw page. The strings are local variables because DOC_INFO_1W
// wants writable pointers; the null between them means no output file.
void WindowsSpoolerPrinter::start_document() {
  std::wstring document = L"talmoren report";
  std::wstring data_type = L"RAW";
  DOC_INFO_1W info{document.data(), nullptr, data_type.data()};
  if (spooler_->StartDocPrinterW(handle_, 1, reinterpret_cast<LPBYTE>(&info)) == 0)
    fail(err::device_unavailable, words_of(::GetLastError()));
  // Set before the page begins: if StartPagePrinter fails, close() still ends the document already
  // started.
  in_document_ = true;
  if (spooler_->StartPagePrinter(handle_) == 0)
    fail(err::device_unavailable, words_of(::GetLastError()));
}

void WindowsSpoolerPrinter::write_byte(std::uint8_t byte) {
  if (handle_ == nullptr) fail(err::device_unavailable, "not open");
  // A drawn page is only gathered here, as drawing waits for the whole page at end_page().
  if (path_ == SpoolerPath::drawn) {
    if (!in_document_) start_drawing();
    page_ += static_cast<char>(byte);
    return;
  }
  // Starting this late means that a page without bytes makes no document.
  if (!in_document_) start_document();
  DWORD written = 0;
  if (spooler_->WritePrinter(handle_, &byte, 1, &written) == 0 || written != 1)
    fail_with_last_error();
}

void WindowsSpoolerPrinter::end_document() {
  // Cleared first, so that a failure thrown below does not make close() end the same document
  // again.
  in_document_ = false;
  // Two variables rather than one && expression: the document must be ended even when ending the
  // page fails.
  const bool page_ended = spooler_->EndPagePrinter(handle_) != 0;
  const bool document_ended = spooler_->EndDocPrinter(handle_) != 0;
  if (!page_ended || !document_ended) fail_with_last_error();
}

// The page is one document: the spooler prints it now.
void WindowsSpoolerPrinter::end_page() {
  if (handle_ == nullptr || !in_document_) return;
  if (path_ == SpoolerPath::drawn) {
    draw_page();
  } else {
    end_document();
  }
}

// A page cut short by a failure keeps the bytes already sent: its document
// is ended, not cancelled.
void WindowsSpoolerPrinter::close() {
  // May be called repeatedly; the destructor calls it too.
  if (handle_ == nullptr) return;
  if (path_ == SpoolerPath::drawn) {
    end_drawing();
  } else if (in_document_) {
    in_document_ = false;
    // Results are ignored: this also runs in the destructor and on the way to reporting another
    // failure, where a throw would do harm.
    spooler_->EndPagePrinter(handle_);
    spooler_->EndDocPrinter(handle_);
  }
  spooler_->ClosePrinter(handle_);
  handle_ = nullptr;
}

namespace {

// The names of the printers the spooler has, local and connected.
std::vector<std::wstring> printer_names(const SpoolerEntries& spooler) {
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0;
  DWORD count = 0;
  // The sizing call; needed stays 0 when there is no printer to list.
  spooler.EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (spooler.EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count) == 0)
    return {};
  std::vector<std::wstring> names;
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
  // Copies each name, since the pointers lead into the buffer, which ends with this function.
  for (DWORD i = 0; i < count; ++i) names.emplace_back(info[i].pPrinterName);
  return names;
}

// The first line of the report: where P prints.
std::string destination_line(const std::wstring& name, const std::wstring& fallback,
                             const std::vector<std::wstring>& names, int& status) {
  // status is only ever set to 1, never back to 0, so the caller gives it its starting value.
  if (name.empty() && fallback.empty()) {
    status = 1;
    return "P prints to: nothing (LPT1 is not set and there is no default printer)\r\n";
  }
  if (name.empty())
    return "P prints to: the printer " + shown_text(utf8_of(fallback)) + " (the default)\r\n";
  bool found = false;
  // Case is ignored: "laser" in LPT1 finds a printer called "Laser".
  for (const std::wstring& each : names) found = found || _wcsicmp(each.c_str(), name.c_str()) == 0;
  if (!found) status = 1;
  // For an unknown name X the line reads "P prints to: nothing (no printer X, which LPT1 names)".
  return "P prints to: " + std::string(found ? "the printer " : "nothing (no printer ") +
         shown_text(utf8_of(name)) + (found ? " (LPT1 names it)" : ", which LPT1 names)") + "\r\n";
}

}  // namespace

// An empty name means the default printer. The list follows even when the first line says that P
// prints to nothing.
std::string WindowsSpoolerPrinter::report(const std::wstring& name, int& status) {
  DWORD error = 0;
  const SpoolerEntries* spooler = spooler_entries(error);
  if (spooler == nullptr) {
    status = 1;
    return "P prints to: nothing (no spooler: " + shown_text(words_of(error)) + ")\r\n";
  }
  const std::wstring fallback = default_printer(*spooler);
  const std::vector<std::wstring> names = printer_names(*spooler);
  std::string text = destination_line(name, fallback, names, status);
  text += "Printers:";
  if (names.empty()) text += " none";
  text += "\r\n";
  for (const std::wstring& each : names) {
    text += "  " + shown_text(utf8_of(each));
    if (each == fallback) text += " (the default)";
    text += "\r\n";
  }
  return text;
}

}  // namespace talmoren
