// Standard input and output as byte streams, the way a run with both of them
// redirected (a file, a pipe) reaches them on any platform: bytes read one
// at a time, so nothing is taken ahead of what the program asks for; bytes
// written gathered and sent at a flush; the first failure remembered.
#pragma once

#include <cstdint>
#include <optional>

namespace talmoren {

class ByteStreams {
 public:
  virtual ~ByteStreams() = default;

  // One byte of standard input, or nothing at its end (or when it cannot be
  // read). Waits for the byte when none has come yet.
  virtual std::optional<std::uint8_t> read_byte() = 0;
  // One byte for standard output, gathered until the next flush.
  virtual void write_byte(std::uint8_t byte) = 0;
  // Sends everything gathered. A failed write is remembered and its bytes
  // are dropped; once the reader has gone, every later byte is dropped.
  virtual void flush() = 0;
  // The platform's error number of the first failed write; 0 when none.
  virtual int failure() const = 0;
  // Nobody reads standard output any more (a closed pipe).
  virtual bool reader_gone() const = 0;
  // Sleeps for about the given time.
  virtual void pause_ms(int milliseconds) = 0;
};

}  // namespace talmoren
