// The standard streams of a Windows run as handles: output gathered and
// written whole when the program is about to read or wait and at the end,
// input read one byte at a time. Bytes pass unchanged both ways (raw
// ReadFile and WriteFile: no text mode, no CR LF translation), so a batch
// run on the byte streams of HandleStreams gives the same bytes as on Linux.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "streams/byte_streams.hpp"

namespace talmoren {

// Why a write to standard output failed, in the words the Linux program
// uses for the same condition (a full disk: "No space left on device").
enum class OutputFailure { none, no_space, too_large, io_error };

// Why a write failed, by its Windows error code (none for 0).
OutputFailure output_failure_of(DWORD error);

class HandleOutput {
 public:
  static constexpr std::size_t capacity = 4096;

  explicit HandleOutput(HANDLE handle) : handle_(handle) {}
  HandleOutput(const HandleOutput&) = delete;
  HandleOutput& operator=(const HandleOutput&) = delete;

  void put(std::uint8_t byte);
  void put(std::string_view bytes);
  // Writes everything gathered. A failed write is remembered and its bytes
  // are dropped; the output goes on. A reader that has gone (a closed pipe)
  // drops this and every later byte.
  void flush();
  // Writes the bytes at once, by the rules of flush(); nothing gathered may
  // wait.
  void send(std::string_view bytes);

  bool empty() const { return used_ == 0; }
  OutputFailure failure() const { return output_failure_of(failure_code_); }
  // The Windows error code of the first failed write, 0 when none.
  DWORD failure_code() const { return failure_code_; }
  bool reader_gone() const { return reader_gone_; }
  std::uint64_t writes() const { return writes_; }

 private:
  HANDLE handle_;
  std::array<char, capacity> buffer_{};
  std::size_t used_ = 0;
  DWORD failure_code_ = 0;
  bool reader_gone_ = false;
  std::uint64_t writes_ = 0;
};

// The Windows error code that stands for a failure (0 for none).
DWORD error_code_of(OutputFailure failure);
// "talmoren: standard output: " and the reason, with a line end.
std::string output_failure_line(OutputFailure failure);

// One byte of the handle, or nothing at its end (a pipe whose writer has
// gone, the end of a file) or when it cannot be read.
std::optional<std::uint8_t> read_handle_byte(HANDLE handle);

// Standard input and output as the byte streams of a batch run.
class HandleStreams final : public ByteStreams {
 public:
  HandleStreams(HANDLE input, HANDLE output) : input_(input), out_(output) {}

  std::optional<std::uint8_t> read_byte() override;
  // The Windows error code of the first failed write.
  int failure() const override { return static_cast<int>(out_.failure_code()); }
  bool reader_gone() const override { return out_.reader_gone(); }
  void pause_ms(int milliseconds) override;

 protected:
  // The bytes the base gathered, written whole.
  void send(std::string_view bytes) override { out_.send(bytes); }

 private:
  HANDLE input_;
  HandleOutput out_;
};

// The standard handle (STD_INPUT_HANDLE, ...), or the NUL device when the
// process has none, so that a run without one reads an end and writes
// nowhere.
HANDLE standard_handle(DWORD which);

// The handle is a console's (its input or its screen buffer).
bool is_console(HANDLE handle);

}  // namespace talmoren
