/*
 * Chooses the printer that LPT1 stands for and hands the work to it. open() reads the environment
 * entry afresh, classifies it and points active_ at one of the member printers, which then
 * receives the bytes, page ends and closing. report() makes the same choice but leaves active_
 * alone.
 */
#include "windows/printer/windows_printer.hpp"

#include <windows.h>

#include "windows/printer/printer_kind.hpp"

namespace talmoren {

namespace {

// LPT1 as the system holds it (UTF-16); "" when unset.
std::wstring lpt1_entry() {
  // This size counts the terminator, the later length does not: "LPT2" gives 5, then 4.
  const DWORD size = ::GetEnvironmentVariableW(L"LPT1", nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(L"LPT1", value.data(), size);
  // If the entry grew between the calls, the length is not below size and the value counts as
  // unset.
  value.resize(length < size ? length : 0);
  return value;
}

WindowsPrinterKind kind_of(const std::wstring& lpt1) {
  const DWORD attributes =
      lpt1.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(lpt1.c_str());
  // A directory does not count as an existing file.
  const bool existing_file =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return windows_printer_kind(utf8_of(lpt1), existing_file);
}

}  // namespace

void WindowsPrinter::open() {
  const std::wstring lpt1 = lpt1_entry();
  const WindowsPrinterKind kind = kind_of(lpt1);
  if (kind == WindowsPrinterKind::device) {
    device_.choose(lpt1);
    active_ = &device_;
  } else if (kind == WindowsPrinterKind::pdf) {
    pdf_.choose(lpt1);
    active_ = &pdf_;
  } else if (kind == WindowsPrinterKind::file) {
    active_ = &file_;
  } else {
    // The empty name also clears one chosen at an earlier opening.
    spooler_.choose(kind == WindowsPrinterKind::named_printer ? lpt1 : std::wstring{});
    active_ = &spooler_;
  }
  // active_ is already set, so failure() asks the right printer if this throws.
  active_->open();
}

std::string WindowsPrinter::report(int& status) {
  const std::wstring lpt1 = lpt1_entry();
  const WindowsPrinterKind kind = kind_of(lpt1);
  if (kind == WindowsPrinterKind::device) return WindowsDevicePrinter::report(lpt1, status);
  if (kind == WindowsPrinterKind::pdf) return WindowsPdfPrinter::report(lpt1, status);
  if (kind == WindowsPrinterKind::file) return WindowsFilePrinter::report(status);
  return WindowsSpoolerPrinter::report(
      kind == WindowsPrinterKind::named_printer ? lpt1 : std::wstring{}, status);
}

}  // namespace talmoren
