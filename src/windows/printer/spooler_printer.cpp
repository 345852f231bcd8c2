#include "windows/printer/spooler_printer.hpp"

#include <winspool.h>

#include <array>
#include <vector>

#include "numbers/numeric.hpp"
#include "numbers/shown_text.hpp"

namespace talmoren {

std::string utf8_of(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

std::uint8_t WindowsSpoolerPrinter::error_number_of(DWORD error) {
  switch (error) {
    case ERROR_NOT_READY:
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
      return err::device_timeout;
    case ERROR_WRITE_FAULT:
      return err::device_fault;
    case ERROR_OUT_OF_PAPER:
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
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
  std::wstring text(buffer.data(), length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) return "system error " + std::to_string(error);
  return utf8_of(text);
}

std::wstring WindowsSpoolerPrinter::default_printer() {
  DWORD size = 0;
  ::GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  if (::GetDefaultPrinterW(name.data(), &size) == 0) return {};
  name.resize(wcsnlen(name.c_str(), name.size()));
  return name;
}

// The names and words come from outside (LPT1, the system): the line holds
// only printable text.
void WindowsSpoolerPrinter::fail(std::uint8_t error_number, const std::string& reason) {
  failure_ = "printer " + shown_text(label_) + ": " + shown_text(reason);
  throw Fault{error_number};
}

void WindowsSpoolerPrinter::open() {
  if (handle_ != nullptr) return;
  failure_.clear();
  std::wstring name = name_;
  if (name.empty()) {
    label_ = "LPT1";
    name = default_printer();
    if (name.empty()) {
      const DWORD error = ::GetLastError();
      fail(err::device_unavailable, "no default printer (" + words_of(error) + ")");
    }
  }
  label_ = utf8_of(name);
  // Every failure to reach the printer is "Device unavailable".
  if (::OpenPrinterW(name.data(), &handle_, nullptr) == 0) {
    handle_ = nullptr;
    fail(err::device_unavailable, words_of(::GetLastError()));
  }
}

void WindowsSpoolerPrinter::start_document() {
  std::wstring document = L"talmoren report";
  std::wstring data_type = L"RAW";
  DOC_INFO_1W info{document.data(), nullptr, data_type.data()};
  if (::StartDocPrinterW(handle_, 1, reinterpret_cast<LPBYTE>(&info)) == 0)
    fail(err::device_unavailable, words_of(::GetLastError()));
  in_document_ = true;
  if (::StartPagePrinter(handle_) == 0) fail(err::device_unavailable, words_of(::GetLastError()));
}

void WindowsSpoolerPrinter::write_byte(std::uint8_t byte) {
  if (handle_ == nullptr) fail(err::device_unavailable, "not open");
  if (!in_document_) start_document();
  DWORD written = 0;
  if (::WritePrinter(handle_, &byte, 1, &written) == 0 || written != 1) {
    const DWORD error = ::GetLastError();
    fail(error_number_of(error), words_of(error));
  }
}

void WindowsSpoolerPrinter::end_document() {
  in_document_ = false;
  const bool page_ended = ::EndPagePrinter(handle_) != 0;
  const bool document_ended = ::EndDocPrinter(handle_) != 0;
  if (!page_ended || !document_ended) {
    const DWORD error = ::GetLastError();
    fail(error_number_of(error), words_of(error));
  }
}

// The page is one document: the spooler prints it now.
void WindowsSpoolerPrinter::end_page() {
  if (handle_ != nullptr && in_document_) end_document();
}

// A page cut short by a failure keeps the bytes already sent: its document
// is ended, not cancelled.
void WindowsSpoolerPrinter::close() {
  if (handle_ == nullptr) return;
  if (in_document_) {
    in_document_ = false;
    ::EndPagePrinter(handle_);
    ::EndDocPrinter(handle_);
  }
  ::ClosePrinter(handle_);
  handle_ = nullptr;
}

namespace {

// The names of the printers the spooler has, local and connected.
std::vector<std::wstring> printer_names() {
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0;
  DWORD count = 0;
  ::EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (::EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count) == 0) return {};
  std::vector<std::wstring> names;
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) names.emplace_back(info[i].pPrinterName);
  return names;
}

}  // namespace

std::string WindowsSpoolerPrinter::report(const std::wstring& name, int& status) {
  const std::wstring fallback = default_printer();
  const std::vector<std::wstring> names = printer_names();
  std::string text;
  if (name.empty() && fallback.empty()) {
    status = 1;
    text = "P prints to: nothing (LPT1 is not set and there is no default printer)\r\n";
  } else if (name.empty()) {
    text = "P prints to: the printer " + shown_text(utf8_of(fallback)) + " (the default)\r\n";
  } else {
    bool found = false;
    for (const std::wstring& each : names)
      found = found || _wcsicmp(each.c_str(), name.c_str()) == 0;
    if (!found) status = 1;
    text = "P prints to: " + std::string(found ? "the printer " : "nothing (no printer ") +
           shown_text(utf8_of(name)) + (found ? " (LPT1 names it)" : ", which LPT1 names)") +
           "\r\n";
  }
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
