/*
 * Appends each byte sent to the printer to the existing file that the environment entry LPT1
 * names. open() reads the entry and takes the handle, write_byte() makes one WriteFile call on it
 * for each byte, and close() gives it up; handle_ equal to INVALID_HANDLE_VALUE means not open in
 * all three. Failures pass through fail(), which keeps the line in failure_ and throws it.
 * report() looks only at the file's attributes and changes no object.
 */
#include "windows/printer/file_printer.hpp"

#include <cstdlib>

#include "numbers/numeric.hpp"
#include "numbers/shown_text.hpp"
#include "printer/printer_failure.hpp"

namespace talmoren {

const char* WindowsFilePrinter::reason_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    default:
      return "Input/output error";
  }
}

// The names and words come from outside (LPT1, the system): the line holds
// only printable text.
void WindowsFilePrinter::fail(std::uint8_t error_number, const std::string& reason) {
  // Stored before the throw, so failure() still gives the line once the exception has been caught.
  failure_ = "printer " + shown_text(label_) + ": " + shown_text(reason);
  throw PrinterFailure(error_number, failure_);
}

void WindowsFilePrinter::open() {
  // A second call keeps the handle and the file chosen before, even if LPT1 has changed since.
  if (handle_ != INVALID_HANDLE_VALUE) return;
  failure_.clear();
  const char* lpt1 = std::getenv("LPT1");
  label_ = lpt1 != nullptr ? lpt1 : "";
  if (label_.empty()) {
    // Gives the failure line a name to show: "printer LPT1: no printer named ...".
    label_ = "LPT1";
    fail(err::device_unavailable, "no printer named (LPT1 names a file)");
  }
  // Opened for adding at the end, never created: a missing file is not a
  // printer.
  handle_ = ::CreateFileA(label_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) fail(err::device_unavailable, reason_of(::GetLastError()));
  // CreateFileA can also open things that are not disk files, such as the console. close() must
  // come before fail(), which throws: a handle left in handle_ would make the next open() return
  // as if it had succeeded.
  if (::GetFileType(handle_) != FILE_TYPE_DISK) {
    close();
    fail(err::device_unavailable, "not a regular file");
  }
}

void WindowsFilePrinter::write_byte(std::uint8_t byte) {
  if (handle_ == INVALID_HANDLE_VALUE) fail(err::device_unavailable, "not open");
  DWORD written = 0;
  if (::WriteFile(handle_, &byte, 1, &written, nullptr) == 0 || written != 1) {
    // The error numbers of the Linux file printer for the same conditions.
    const DWORD error = ::GetLastError();
    std::uint8_t number = err::device_io_error;
    // A full disk stands for a printer without paper; codes that neither test picks out keep
    // device_io_error.
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) number = err::out_of_paper;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION)
      number = err::permission_denied;
    fail(number, reason_of(error));
  }
}

std::string WindowsFilePrinter::report(int& status) {
  const char* lpt1 = std::getenv("LPT1");
  const std::string name = lpt1 != nullptr ? lpt1 : "";
  if (name.empty()) {
    status = 1;
    return "P prints to: nothing (LPT1 is not set; set it to the path of an existing file)\r\n";
  }
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  // A folder has attributes too, so existing is not enough.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status = 1;
    return "P prints to: nothing (LPT1 names " + shown_text(name) + ", not an existing file)\r\n";
  }
  return "P prints to: the file " + shown_text(name) + " (LPT1 names it)\r\n";
}

void WindowsFilePrinter::close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  ::CloseHandle(handle_);
  // Makes a later close(), such as the destructor's, do nothing, and lets open() take a new
  // handle.
  handle_ = INVALID_HANDLE_VALUE;
}

}  // namespace talmoren
