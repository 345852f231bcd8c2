/*
 * Moves bytes between the program and Windows handles. HandleOutput gathers bytes in a fixed
 * buffer, and flush() passes them to send(), which alone calls WriteFile and remembers failures
 * instead of throwing. The functions after it translate error codes, read single bytes and find
 * the standard handles.
 */
#include "windows/process/handle_stream.hpp"

namespace talmoren {

void HandleOutput::put(std::uint8_t byte) {
  // Flushes only when a further byte needs room: byte 4097 sends the first 4096.
  if (used_ == buffer_.size()) flush();
  buffer_[used_++] = static_cast<char>(byte);
}

void HandleOutput::put(std::string_view bytes) {
  for (char c : bytes) put(static_cast<std::uint8_t>(c));
}

void HandleOutput::flush() {
  const std::size_t used = used_;
  // Emptied before sending, so failed bytes are dropped, not sent again.
  used_ = 0;
  send(std::string_view(buffer_.data(), used));
}

void HandleOutput::send(std::string_view bytes) {
  std::size_t done = 0;
  // WriteFile may take only a part: if 4 of 10 bytes go, the next turn sends 6 from offset 4.
  while (done < bytes.size() && !reader_gone_) {
    ++writes_;
    DWORD written = 0;
    const auto size = static_cast<DWORD>(bytes.size() - done);
    const BOOL ok = ::WriteFile(handle_, bytes.data() + done, size, &written, nullptr);
    if (ok != 0 && written > 0) {
      done += written;
      continue;
    }
    // Success with no byte written counts as a write fault; repeating it could loop forever.
    const DWORD error = ok != 0 ? ERROR_WRITE_FAULT : ::GetLastError();
    // A pipe whose reader has closed it: ERROR_NO_DATA while the pipe is
    // being closed, ERROR_BROKEN_PIPE once it is; wine reports a closed
    // POSIX pipe as ERROR_PIPE_NOT_CONNECTED.
    if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) {
      reader_gone_ = true;
    } else if (failure_code_ == 0) {
      failure_code_ = error;
    }
    break;  // these bytes are lost; the output goes on with the next ones
  }
}

OutputFailure output_failure_of(DWORD error) {
  switch (error) {
    case 0:
      return OutputFailure::none;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return OutputFailure::no_space;
    case ERROR_FILE_TOO_LARGE:
      return OutputFailure::too_large;
    default:
      return OutputFailure::io_error;
  }
}

// Not an exact inverse of output_failure_of(): ERROR_HANDLE_DISK_FULL comes back as
// ERROR_DISK_FULL.
DWORD error_code_of(OutputFailure failure) {
  switch (failure) {
    case OutputFailure::none:
      return 0;
    case OutputFailure::no_space:
      return ERROR_DISK_FULL;
    case OutputFailure::too_large:
      return ERROR_FILE_TOO_LARGE;
    case OutputFailure::io_error:
      break;
  }
  return ERROR_WRITE_FAULT;
}

std::string output_failure_line(OutputFailure failure) {
  const char* reason = "Input/output error";
  if (failure == OutputFailure::no_space) reason = "No space left on device";
  if (failure == OutputFailure::too_large) reason = "File too large";
  return std::string("talmoren: standard output: ") + reason + "\n";
}

std::optional<std::uint8_t> read_handle_byte(HANDLE handle) {
  unsigned char b = 0;
  DWORD got = 0;
  // The end of a file is a successful read of 0 bytes, so the count is checked too.
  if (::ReadFile(handle, &b, 1, &got, nullptr) == 0 || got != 1) return std::nullopt;
  return b;
}

std::optional<std::uint8_t> HandleStreams::read_byte() {
  return read_handle_byte(input_);
}

void HandleStreams::pause_ms(int milliseconds) {
  // Sleep takes an unsigned number: -1 would wait forever.
  if (milliseconds > 0) ::Sleep(static_cast<DWORD>(milliseconds));
}

HANDLE standard_handle(DWORD which) {
  HANDLE h = ::GetStdHandle(which);
  if (h != nullptr && h != INVALID_HANDLE_VALUE) return h;
  const bool input = which == STD_INPUT_HANDLE;
  h = ::CreateFileA("NUL", input ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  // Makes NUL the standard handle, so later calls find it instead of opening another.
  if (h != INVALID_HANDLE_VALUE) ::SetStdHandle(which, h);
  return h;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  // GetConsoleMode fails for files, pipes and NUL; the mode itself is not used.
  return ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace talmoren
