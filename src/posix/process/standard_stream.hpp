// The standard streams of a run where they are not the terminal: output
// gathered and sent when the program is about to read or wait and at the
// end, input read one byte at a time. Streams handed over non-blocking are
// waited for with poll, so nothing is lost and no end is seen too early.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talmoren {

class StandardOutput {
 public:
  static constexpr std::size_t capacity = 4096;

  explicit StandardOutput(int fd);
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // Gathers a byte; a full buffer is sent first. Never allocates.
  void put(std::uint8_t byte);
  void put(std::string_view bytes);
  // Sends everything gathered. A failed write is remembered and its bytes
  // are dropped; the output goes on. A reader that has gone drops this and
  // every later byte.
  void flush();
  // Sends the bytes at once, by the rules of flush(); nothing gathered may
  // wait.
  void send(std::string_view bytes);

  bool empty() const { return used_ == 0; }
  // The error of the first failed write, 0 when every write went through.
  int failure() const { return failure_; }
  // The reader has gone (EPIPE): nothing more can be sent.
  bool reader_gone() const { return reader_gone_; }
  // Write system calls made so far, for measurements.
  std::uint64_t writes() const { return writes_; }

 private:
  int fd_;
  std::array<char, capacity> buffer_{};
  std::size_t used_ = 0;
  int failure_ = 0;
  bool reader_gone_ = false;
  std::uint64_t writes_ = 0;
};

// Writes all of `text` to standard error, unbuffered; a failure ends the
// attempt quietly, as nothing can be said about a failed standard error.
void write_standard_error(std::string_view text);

// One byte of the stream `fd`, or nothing at its end (or when it cannot be
// read). A non-blocking stream with no byte yet is waited for.
std::optional<std::uint8_t> read_stream_byte(int fd);

// A write that nobody reads (a closed pipe, a printer line whose reader has
// gone) and a write past the file-size limit fail with their errors (EPIPE,
// EFBIG) instead of ending the process by a signal, so that each is the
// failed write it is: the one setting of these signals, made at the start.
void ignore_write_signals();

// Descriptors 0, 1 and 2 that are closed at start are opened on /dev/null,
// so that no file opened later takes the place of a standard stream.
void open_closed_standard_streams();

// The line for standard error after a failed output:
// "talmoren: standard output: " and the reason, with a line end.
std::string output_failure_line(int error);

}  // namespace talmoren
