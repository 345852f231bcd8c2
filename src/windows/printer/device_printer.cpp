#include "windows/printer/device_printer.hpp"

#include "numbers/numeric.hpp"
#include "numbers/shown_text.hpp"
#include "printer/printer_failure.hpp"
#include "printer/wait_bounds.hpp"
#include "windows/printer/printer_kind.hpp"
#include "windows/printer/spooler_printer.hpp"

namespace talmoren {

namespace {

std::wstring wide_of(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// The name the system opens: "\\.\LPT1" for "lpt1:", a share as it is.
std::wstring device_path_of(const std::wstring& name) {
  return wide_of(windows_device_path(utf8_of(name)));
}

// Opened for writing only, shared with no one (a port takes one program
// at a time), never created: a device that is not there is no printer.
HANDLE open_device(const std::wstring& name) {
  return ::CreateFileW(device_path_of(name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// The names and words come from outside (LPT1, the system): the line holds
// only printable text.
void WindowsDevicePrinter::fail(std::uint8_t error_number, const std::string& reason) {
  failure_ = "printer " + shown_text(label_) + ": " + shown_text(reason);
  throw PrinterFailure(error_number, failure_);
}

// The system resolves the device's name itself (a port's name lives in its
// device folder, "\\.\", where no disk file can be): whatever it opens
// under that name is the device, so its kind is not asked.
void WindowsDevicePrinter::open() {
  if (handle_ != INVALID_HANDLE_VALUE) return;
  failure_.clear();
  label_ = utf8_of(name_);
  handle_ = open_device(name_);
  // Every failure to reach the device is "Device unavailable".
  if (handle_ == INVALID_HANDLE_VALUE) {
    fail(err::device_unavailable, WindowsSpoolerPrinter::words_of(::GetLastError()));
  }
  // A serial port holds a write back for as long as its line's flow
  // control stops the output, by default without end: the write is bounded
  // as a stalled device's is on every kind, and then takes nothing.
  COMMTIMEOUTS timeouts{};
  if (::GetCommTimeouts(handle_, &timeouts) != 0) {
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(WaitBounds{}.stalled_device.count());
    (void)::SetCommTimeouts(handle_, &timeouts);
  }
}

void WindowsDevicePrinter::write_byte(std::uint8_t byte) {
  if (handle_ == INVALID_HANDLE_VALUE) fail(err::device_unavailable, "not open");
  DWORD written = 0;
  const BOOL done = ::WriteFile(handle_, &byte, 1, &written, nullptr);
  if (done != 0 && written == 1) return;
  // A write that succeeds but takes nothing is a device that took no byte
  // within its bound (a serial port's write timeout).
  if (done != 0) {
    fail(err::device_timeout,
         "no data taken for " + std::to_string(WaitBounds{}.stalled_device.count() / 1000) + " s");
  }
  const DWORD error = ::GetLastError();
  fail(WindowsSpoolerPrinter::error_number_of(error), WindowsSpoolerPrinter::words_of(error));
}

void WindowsDevicePrinter::close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  ::CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

std::string WindowsDevicePrinter::report(const std::wstring& name, int& status) {
  const std::string shown = shown_text(utf8_of(name));
  const HANDLE handle = open_device(name);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    status = 1;
    return "P prints to: nothing (LPT1 names the device " + shown +
           ", which cannot be opened: " + shown_text(WindowsSpoolerPrinter::words_of(error)) +
           ")\r\n";
  }
  ::CloseHandle(handle);
  return "P prints to: the device " + shown + " (LPT1 names it)\r\n";
}

}  // namespace talmoren
