#include "windows/printer/pdf_printer.hpp"

#include <array>

#include "numbers/numeric.hpp"
#include "numbers/shown_text.hpp"
#include "pdf/paper.hpp"
#include "printer/printer_failure.hpp"
#include "windows/printer/spooler_printer.hpp"

namespace talmoren {

namespace {

// libharu linked into the program, built without compression.
const HpdfEntries& linked_hpdf() {
  static const HpdfEntries entries = [] {
    HpdfEntries h;
#define TALMOREN_LINKED(name) h.name = &::name;
    TALMOREN_HPDF_ENTRIES(TALMOREN_LINKED)
#undef TALMOREN_LINKED
    h.compression = HPDF_COMP_NONE;
    return h;
  }();
  return entries;
}

// An environment entry as the system holds it; "" when unset.
std::wstring environment_entry(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

// The paper number of the user's locale (the user's own setting of it
// included); 0 when the system gives none.
unsigned locale_paper_code() {
  DWORD code = 0;
  const int got =
      ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_IPAPERSIZE | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<LPWSTR>(&code), sizeof code / sizeof(wchar_t));
  return got > 0 ? static_cast<unsigned>(code) : 0;
}

// The file `path` names, its links followed, in the system's full form;
// the path itself when it names nothing yet.
std::wstring final_path(const std::wstring& path) {
  const HANDLE handle =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return path;
  std::array<wchar_t, 32768> buffer{};
  const DWORD length =
      ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  ::CloseHandle(handle);
  if (length == 0 || length >= buffer.size()) return path;
  return {buffer.data(), length};
}

// The error number of a system error at writing the file, as the other
// kinds give it: a full disk is out of paper.
std::uint8_t write_error_number(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return err::out_of_paper;
  return WindowsSpoolerPrinter::error_number_of(error);
}

}  // namespace

bool windows_user_paper(PaperSize& paper, std::string& reason) {
  std::string name = utf8_of(environment_entry(L"PAPERSIZE"));
  if (name.empty()) name = std::string(paper_name_of_code(locale_paper_code()));
  const auto found = paper_named(name);
  if (!found) {
    reason = "unknown paper size \"" + name + "\"";
    return false;
  }
  paper = *found;
  return true;
}

// The names and words come from outside (LPT1, PAPERSIZE, the system): the
// line holds only printable text.
void WindowsPdfPrinter::fail(std::uint8_t error_number, const std::string& reason) {
  failure_ = "printer " + shown_text(label_) + ": " + shown_text(reason);
  throw PrinterFailure(error_number, failure_);
}

void WindowsPdfPrinter::open() {
  close();
  pages_.clear();
  failure_.clear();
  label_ = utf8_of(path_);
  std::string reason;
  if (!windows_user_paper(paper_, reason)) fail(err::device_unavailable, reason);
  make_new_file();
}

// The new file: in the folder of the file the path names, so that it can
// take that file's name at once. Every failure here is "Device
// unavailable", as at the opening of any printer file.
void WindowsPdfPrinter::make_new_file() {
  target_ = final_path(path_);
  const std::size_t slash = target_.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : target_.substr(0, slash + 1);
  const std::wstring stem =
      folder + L".talmoren-report." + std::to_wstring(::GetCurrentProcessId()) + L".";
  for (int n = 0;; ++n) {
    new_path_ = stem + std::to_wstring(n);
    handle_ = ::CreateFileW(new_path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ != INVALID_HANDLE_VALUE) return;
    const DWORD error = ::GetLastError();
    if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && n < 100) continue;
    new_path_.clear();
    fail(err::device_unavailable, WindowsSpoolerPrinter::words_of(error));
  }
}

void WindowsPdfPrinter::remove_new_file() {
  if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  if (!new_path_.empty()) ::DeleteFileW(new_path_.c_str());
  new_path_.clear();
}

void WindowsPdfPrinter::write_byte(std::uint8_t byte) {
  if (!page_open_) {
    if (handle_ == INVALID_HANDLE_VALUE) make_new_file();
    pages_.emplace_back();
    page_open_ = true;
  }
  pages_.back() += static_cast<char>(byte);
}

void WindowsPdfPrinter::end_page() {
  if (!page_open_) return;
  page_open_ = false;
  std::string pdf;
  std::string reason;
  if (!render_pdf(linked_hpdf(), pages_, paper_, pdf, reason)) {
    pages_.pop_back();
    remove_new_file();
    fail(err::device_io_error, reason);
  }
  DWORD written = 0;
  if (::WriteFile(handle_, pdf.data(), static_cast<DWORD>(pdf.size()), &written, nullptr) == 0 ||
      written != pdf.size()) {
    fail_page(::GetLastError());
  }
  if (::FlushFileBuffers(handle_) == 0) fail_page(::GetLastError());
  const BOOL closed = ::CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  if (closed == 0) fail_page(::GetLastError());
  if (::MoveFileExW(new_path_.c_str(), target_.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    fail_page(::GetLastError());
  }
  new_path_.clear();
}

// The page could not be written: the new file goes, the path keeps what
// it had.
void WindowsPdfPrinter::fail_page(DWORD error) {
  pages_.pop_back();
  remove_new_file();
  fail(write_error_number(error), WindowsSpoolerPrinter::words_of(error));
}

void WindowsPdfPrinter::close() {
  page_open_ = false;
  remove_new_file();
}

std::string WindowsPdfPrinter::report(const std::wstring& path, int& status) {
  PaperSize paper;
  std::string reason;
  const std::string file = shown_text(utf8_of(path));
  if (!windows_user_paper(paper, reason)) {
    status = 1;
    return "P prints to: nothing (LPT1 names the PDF file " + file + ", but " + shown_text(reason) +
           ")\r\n";
  }
  return "P prints to: the PDF file " + file + " (LPT1 names it), each report a sheet of " +
         paper.name + " paper\r\n";
}

}  // namespace talmoren
