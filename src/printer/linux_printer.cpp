// LinuxPrinterDevice: which printer LPT1 names, and the printers reached
// through a file descriptor (character devices and files standing for the
// printer). The print service's queues are in print_queue.cpp.
#include "printer/linux_printer.hpp"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "numbers/numeric.hpp"
#include "printer/print_queue.hpp"

namespace talmoren {

namespace {

constexpr const char* default_device = "/dev/lp0";
// After a device said it could take data and then took none, the next try
// waits this long, so a device without a readiness report costs no CPU.
constexpr int retry_pause_ms = 20;

// The terminal line in raw mode, for restore_after_signal().
volatile std::sig_atomic_t g_raw_active = 0;
int g_raw_fd = -1;
struct termios g_raw_saved {};

std::string quoted(const std::string& name) {
  return "\"" + name + "\"";
}

}  // namespace

LinuxPrinterDevice::LinuxPrinterDevice(std::chrono::milliseconds stall_timeout)
    : stall_timeout_(stall_timeout) {}

LinuxPrinterDevice::~LinuxPrinterDevice() {
  close();
}

LinuxPrinterDevice::Target LinuxPrinterDevice::printer_target() {
  const char* value = std::getenv("LPT1");
  if (value == nullptr || *value == '\0') return {TargetKind::service_default, ""};
  const std::string text = value;
  if (text.find('/') == std::string::npos) {
    // A bare name is a queue, unless it names a file that already stands for
    // the printer in the working folder (touch report.prn; LPT1=report.prn).
    struct stat info {};
    if (::stat(text.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      return {TargetKind::path, text};
    }
    return {TargetKind::queue, text};
  }
  return {TargetKind::path, text};
}

std::uint8_t LinuxPrinterDevice::write_error_number(int error) {
  switch (error) {
    case ENOSPC:
      return err::out_of_paper;
    case EIO:
      return err::device_fault;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case ETIMEDOUT:
    case EBUSY:
      return err::device_timeout;
    case ENODEV:
    case ENXIO:
      return err::device_unavailable;
    case EACCES:
    case EPERM:
    case EROFS:
      return err::permission_denied;
    default:
      return err::device_io_error;
  }
}

void LinuxPrinterDevice::restore_after_signal() {
  if (g_raw_active == 0) return;
  g_raw_active = 0;
  (void)::tcsetattr(g_raw_fd, TCSANOW, &g_raw_saved);
}

void LinuxPrinterDevice::fail(std::uint8_t error_number, const std::string& reason) {
  failure_ = "printer " + label_ + ": " + reason;
  throw Fault{error_number};
}

void LinuxPrinterDevice::open() {
  if (fd_ >= 0 || queue_) return;
  failure_.clear();
  try {
    open_target();
  } catch (const PrinterFailure& f) {
    queue_.reset();
    fail(f.error_number, f.reason);
  }
}

void LinuxPrinterDevice::open_target() {
  const Target target = printer_target();
  switch (target.kind) {
    case TargetKind::service_default: {
      label_ = "(the print service's default)";
      auto queue = std::make_unique<PrintQueue>(stall_timeout_);
      bool found = false;
      try {
        found = queue->open_default();
      } catch (const PrinterFailure&) {
        if (!queue->name().empty()) label_ = quoted(queue->name());
        throw;
      }
      if (!found) {
        open_path(default_device);
        return;
      }
      label_ = quoted(queue->name());
      queue_ = std::move(queue);
      return;
    }
    case TargetKind::queue: {
      label_ = quoted(target.name);
      auto queue = std::make_unique<PrintQueue>(stall_timeout_);
      queue->open(target.name);
      queue_ = std::move(queue);
      return;
    }
    case TargetKind::path:
      open_path(target.name);
      return;
  }
}

void LinuxPrinterDevice::open_path(const std::string& path) {
  label_ = path;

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
    fd_ = fd;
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

void LinuxPrinterDevice::write_byte(std::uint8_t byte) {
  if (queue_) {
    try {
      queue_->write_byte(byte);
    } catch (const PrinterFailure& f) {
      fail(f.error_number, f.reason);
    }
    return;
  }
  if (fd_ < 0) fail(err::device_unavailable, "not open");
  write_to_fd(byte);
}

// One write request of one byte. A device that takes nothing is waited for
// in poll(), up to the stall timeout from the start of this byte.
void LinuxPrinterDevice::write_to_fd(std::uint8_t byte) {
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + stall_timeout_;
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
      const auto ms = stall_timeout_.count();
      fail(err::device_timeout,
           "no data taken for " +
               (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms"));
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

void LinuxPrinterDevice::end_page() {
  if (!queue_) return;
  try {
    queue_->end_page();
  } catch (const PrinterFailure& f) {
    fail(f.error_number, f.reason);
  }
}

void LinuxPrinterDevice::close_fd() {
  if (fd_ < 0) return;
  if (saved_terminal_) {
    (void)tcsetattr(fd_, TCSANOW, saved_terminal_.get());
    saved_terminal_.reset();
  }
  g_raw_active = 0;
  (void)::close(fd_);
  fd_ = -1;
}

void LinuxPrinterDevice::close() {
  if (queue_) {
    queue_->close();
    queue_.reset();
  }
  close_fd();
}

}  // namespace talmoren
