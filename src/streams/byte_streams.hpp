// Standard input and output as byte streams, the way a run with both of them
// redirected (a file, a pipe) reaches them on any platform: bytes read one
// at a time, so nothing is taken ahead of what the program asks for; bytes
// written gathered and sent at a flush; the first failure remembered.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace talmoren {

class ByteStreams {
 public:
  static constexpr std::size_t capacity = 4096;

  ByteStreams() = default;
  ByteStreams(const ByteStreams&) = delete;
  ByteStreams& operator=(const ByteStreams&) = delete;
  virtual ~ByteStreams() = default;

  // One byte of standard input, or nothing at its end (or when it cannot be
  // read). Waits for the byte when none has come yet.
  virtual std::optional<std::uint8_t> read_byte() = 0;
  // One byte for standard output, gathered until the next flush; a full
  // buffer is sent first.
  void write_byte(std::uint8_t byte) {
    if (used_ == capacity) flush();
    buffer_[used_++] = static_cast<char>(byte);
  }
  // Sends everything gathered.
  void flush() {
    if (used_ == 0) return;
    const std::size_t used = used_;
    used_ = 0;
    send(std::string_view(buffer_.data(), used));
  }
  // The platform's error number of the first failed write; 0 when none.
  virtual int failure() const = 0;
  // Nobody reads standard output any more (a closed pipe).
  virtual bool reader_gone() const = 0;
  // Sleeps for about the given time.
  virtual void pause_ms(int milliseconds) = 0;

 protected:
  // Writes the bytes to standard output. A failed write is remembered and
  // its bytes are dropped; once the reader has gone, every later byte is
  // dropped.
  virtual void send(std::string_view bytes) = 0;

 private:
  // Left as it is: only the bytes gathered are read (a start pays for no
  // clearing of it).
  std::array<char, capacity> buffer_;
  std::size_t used_ = 0;
};

}  // namespace talmoren
