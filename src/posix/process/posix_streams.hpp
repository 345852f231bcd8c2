// The byte streams of a POSIX process: standard input read a byte at a
// time (a non-blocking one waited for), standard output gathered in a
// StandardOutput.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "posix/process/standard_stream.hpp"
#include "streams/byte_streams.hpp"

namespace talmoren {

class PosixStreams : public ByteStreams {
 public:
  PosixStreams(int input_fd, int output_fd) : input_fd_(input_fd), out_(output_fd) {}

  std::optional<std::uint8_t> read_byte() override { return read_stream_byte(input_fd_); }
  int failure() const override { return out_.failure(); }
  bool reader_gone() const override { return out_.reader_gone(); }
  void pause_ms(int milliseconds) override;

  // Standard output for a console that gathers its bytes itself; the
  // failures are those of both ways.
  StandardOutput& output() { return out_; }
  int input_fd() const { return input_fd_; }

 protected:
  void send(std::string_view bytes) override { out_.send(bytes); }

 private:
  int input_fd_;
  StandardOutput out_;
};

}  // namespace talmoren
