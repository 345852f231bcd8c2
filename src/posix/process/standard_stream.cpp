/*
 * Moves bytes through raw descriptors so that an interrupted call, a short write or a non-blocking
 * stream loses nothing. StandardOutput gathers bytes in a fixed buffer and hands them to send,
 * which deals with retries, waits and failures; read_stream_byte does the same for input.
 * ignore_write_signals has to run before the first output, or a closed pipe ends the process
 * before send can see EPIPE.
 */
#include "posix/process/standard_stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace talmoren {

namespace {

bool would_block(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// Sleeps until the stream can take or give bytes (or has an end or an
// error, which the next call then reports).
void wait_for(int fd, short events) {
  pollfd p{fd, events, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

StandardOutput::StandardOutput(int fd) : fd_(fd) {}

void StandardOutput::put(std::uint8_t byte) {
  // The check comes before the store, so a buffer of exactly 4096 bytes stays until the next byte
  // or an explicit flush.
  if (used_ == buffer_.size()) flush();
  buffer_[used_++] = static_cast<char>(byte);
}

void StandardOutput::put(std::string_view bytes) {
  for (char c : bytes) put(static_cast<std::uint8_t>(c));
}

void StandardOutput::flush() {
  const std::size_t used = used_;
  // Emptied before the send, so bytes whose write fails are not sent again by the next flush.
  used_ = 0;
  send(std::string_view(buffer_.data(), used));
}

void StandardOutput::send(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !reader_gone_) {
    ++writes_;
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      // A short write goes on where it stopped: after 100 of 300 bytes the next write starts at
      // offset 100.
      done += static_cast<std::size_t>(n);
      continue;
    }
    // A write that returns 0 sets no errno, so it is counted as EIO.
    const int error = n < 0 ? errno : EIO;
    if (error == EINTR) continue;
    if (would_block(error)) {
      wait_for(fd_, POLLOUT);
      continue;
    }
    if (error == EPIPE) reader_gone_ = true;
    // Only the first error is kept, as later ones may just follow from it.
    if (failure_ == 0) failure_ = error;
    break;  // these bytes are lost; the output goes on with the next ones
  }
}

std::optional<std::uint8_t> read_stream_byte(int fd) {
  for (;;) {
    unsigned char b = 0;
    const ssize_t n = ::read(fd, &b, 1);
    if (n == 1) return b;
    if (n == 0) return std::nullopt;
    if (errno == EINTR) continue;
    // An error other than a missing byte looks like the end of the input to the caller.
    if (!would_block(errno)) return std::nullopt;
    wait_for(fd, POLLIN);
  }
}

void ignore_write_signals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only EBADF means that the descriptor is closed.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as the ones below are open.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

std::string output_failure_line(int error) {
  return std::string("talmoren: standard output: ") + std::strerror(error) + "\n";
}

void write_standard_error(std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace talmoren
