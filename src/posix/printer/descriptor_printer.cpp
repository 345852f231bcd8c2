#include "posix/printer/descriptor_printer.hpp"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "numbers/numeric.hpp"
#include "printer/printer_failure.hpp"

namespace talmoren {

namespace {

// After a device said it could take data and then took none, the next try
// waits this long, so a device without a readiness report costs no CPU.
constexpr int retry_pause_ms = 20;

// The terminal line in raw mode, for restore_after_signal().
volatile std::sig_atomic_t g_raw_active = 0;
int g_raw_fd = -1;
struct termios g_raw_saved {};

// "30 s", or "400 ms" for a bound that is not whole seconds.
std::string duration_text(std::chrono::milliseconds bound) {
  const auto ms = bound.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

bool same_file(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

[[noreturn]] void fail(std::uint8_t error_number, const std::string& reason) {
  throw PrinterFailure{error_number, reason};
}

}  // namespace

DescriptorPrinter::DescriptorPrinter(std::string path, const WaitBounds& bounds)
    : path_(std::move(path)), bounds_(bounds) {}

DescriptorPrinter::~DescriptorPrinter() {
  close();
}

void DescriptorPrinter::restore_after_signal() {
  if (g_raw_active == 0) return;
  g_raw_active = 0;
  (void)::tcsetattr(g_raw_fd, TCSANOW, &g_raw_saved);
}

void DescriptorPrinter::open() {
  if (fd_ >= 0) return;
  const std::string& path = path_;

  // Opened without waiting, so a FIFO without a reader cannot hang the open,
  // and kept so: every write waits in poll() with the stall timeout. The
  // path is never created; a file gets each byte at its end.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(err::device_unavailable, std::strerror(errno));

  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    fail(err::device_unavailable, std::strerror(error));
  }
  if (S_ISREG(info.st_mode)) {
    if (same_file(fd, STDOUT_FILENO)) {
      // The program's own standard output (LPT1=/dev/stdout, or its file by
      // name): the page goes through that very stream, at its offset, so
      // that no byte of either overwrites the other.
      const int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
      if (out >= 0) {
        ::close(fd);
        fd = out;
      }
    }
    fd_ = fd;
    is_file_ = true;
    return;
  }
  if (!S_ISCHR(info.st_mode)) {
    ::close(fd);
    fail(err::device_unavailable, "not a character device or a regular file");
  }

  if (isatty(fd) != 0) {
    // A serial printer: every byte must reach it unchanged.
    auto saved = std::make_unique<struct ::termios>();
    if (tcgetattr(fd, saved.get()) != 0) {
      const int error = errno;
      ::close(fd);
      fail(err::device_unavailable, std::strerror(error));
    }
    struct ::termios raw = *saved;
    cfmakeraw(&raw);
    // The signal handlers may put the settings back from here on.
    g_raw_active = 0;
    g_raw_fd = fd;
    g_raw_saved = *saved;
    g_raw_active = 1;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
      const int error = errno;
      g_raw_active = 0;
      ::close(fd);
      fail(err::device_unavailable, std::strerror(error));
    }
    saved_terminal_ = std::move(saved);
  } else {
    // A kernel printer device then reports its errors at once instead of
    // retrying for ever; other character devices refuse the request.
    (void)ioctl(fd, LPABORT, 1);
  }
  fd_ = fd;
}

void DescriptorPrinter::write_byte(std::uint8_t byte) {
  if (fd_ < 0) fail(err::device_unavailable, "not open");
  if (is_file_ && !page_locked_) lock_page();
  write_to_fd(byte);
}

// Waits, within the file lock's bound, for the file to be the page's alone.
// A file system that has no such locks prints without one.
void DescriptorPrinter::lock_page() {
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + bounds_.file_lock;
  int pause_ms = 1;
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      page_locked_ = true;
      return;
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) return;
    const auto left_time = deadline - steady_clock::now();
    if (left_time <= steady_clock::duration::zero()) {
      fail(err::permission_denied,
           "locked by another program for " + duration_text(bounds_.file_lock));
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(left_time).count();
    (void)::poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(left, pause_ms)));
    pause_ms = std::min(pause_ms * 2, 50);
  }
}

void DescriptorPrinter::unlock_page() {
  if (!page_locked_) return;
  page_locked_ = false;
  (void)::flock(fd_, LOCK_UN);
}

// One write request of one byte. A device that takes nothing is waited for
// in poll(), up to the stalled device's bound from the start of this byte.
void DescriptorPrinter::write_to_fd(std::uint8_t byte) {
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + bounds_.stalled_device;
  bool said_ready = false;
  for (;;) {
    const ssize_t written = ::write(fd_, &byte, 1);
    if (written == 1) return;
    if (written == 0) fail(err::device_io_error, "the device took no data");
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) {
      fail(write_error_number(error), std::strerror(error));
    }
    const auto left_time = deadline - steady_clock::now();
    if (left_time <= steady_clock::duration::zero()) {
      fail(err::device_timeout, "no data taken for " + duration_text(bounds_.stalled_device));
    }
    // Whole milliseconds, rounded up: poll() never wakes before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(left_time).count();
    if (said_ready) {
      // It said it was ready and then took nothing: no readiness report
      // to trust, so pause instead of asking again at once.
      said_ready = false;
      (void)::poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(left, retry_pause_ms)));
      continue;
    }
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno != EINTR) fail(err::device_io_error, std::strerror(errno));
    // Ready, or an error or hang-up that the next write reports.
    said_ready = r > 0;
  }
}

void DescriptorPrinter::end_page() {
  unlock_page();
}

void DescriptorPrinter::close() {
  if (fd_ < 0) return;
  // The descriptor may share its open file with standard output, which
  // stays open: the lock is given up here, not by the close.
  unlock_page();
  is_file_ = false;
  if (saved_terminal_) {
    (void)tcsetattr(fd_, TCSANOW, saved_terminal_.get());
    saved_terminal_.reset();
  }
  g_raw_active = 0;
  (void)::close(fd_);
  fd_ = -1;
}

}  // namespace talmoren
