// LinuxPrinterDevice: which printer LPT1 names, and the printers reached
// through a file descriptor (character devices and files standing for the
// printer). The print service's queues are in print_queue.cpp.
#include "printer/linux_printer.hpp"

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
#include <cstdlib>
#include <cstring>
#include <string>

#include "numbers/numeric.hpp"
#include "numbers/shown_text.hpp"
#include "printer/pdf_printer.hpp"
#include "printer/print_queue.hpp"

namespace talmoren {

namespace {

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

}  // namespace

LinuxPrinterDevice::LinuxPrinterDevice(std::chrono::milliseconds stall_timeout,
                                       std::string default_device)
    : stall_timeout_(stall_timeout), default_device_(std::move(default_device)) {}

LinuxPrinterDevice::~LinuxPrinterDevice() {
  close();
}

LinuxPrinterDevice::Target LinuxPrinterDevice::printer_target() {
  const char* value = std::getenv("LPT1");
  if (value == nullptr || *value == '\0') return {TargetKind::service_default, ""};
  const std::string text = value;
  if (is_pdf_path(text)) return {TargetKind::pdf, text};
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

void LinuxPrinterDevice::note_after_signal() {
  PrintQueue::write_note_after_signal();
}

// The names and words come from outside (LPT1, the service, the system):
// the line holds only printable text.
void LinuxPrinterDevice::fail(std::uint8_t error_number, const std::string& reason) {
  failure_ = "printer " + shown_text(label_) + ": " + shown_text(reason);
  throw Fault{error_number};
}

void LinuxPrinterDevice::open() {
  if (fd_ >= 0 || queue_ || pdf_) return;
  failure_.clear();
  try {
    open_target();
  } catch (const PrinterFailure& f) {
    queue_.reset();
    pdf_.reset();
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
        open_path(default_device_);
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
    case TargetKind::pdf: {
      label_ = target.name;
      auto pdf = std::make_unique<PdfPrinter>();
      pdf->open(target.name);
      pdf_ = std::move(pdf);
      return;
    }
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

void LinuxPrinterDevice::write_byte(std::uint8_t byte) {
  if (queue_ || pdf_) {
    try {
      if (queue_) {
        queue_->write_byte(byte);
      } else {
        pdf_->write_byte(byte);
      }
    } catch (const PrinterFailure& f) {
      fail(f.error_number, f.reason);
    }
    return;
  }
  if (fd_ < 0) fail(err::device_unavailable, "not open");
  if (is_file_ && !page_locked_) lock_page();
  write_to_fd(byte);
}

// Waits, within the stall timeout, for the file to be the page's alone.
// A file system that has no such locks prints without one.
void LinuxPrinterDevice::lock_page() {
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + stall_timeout_;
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
           "locked by another program for " + duration_text(stall_timeout_));
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(left_time).count();
    (void)::poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(left, pause_ms)));
    pause_ms = std::min(pause_ms * 2, 50);
  }
}

void LinuxPrinterDevice::unlock_page() {
  if (!page_locked_) return;
  page_locked_ = false;
  (void)::flock(fd_, LOCK_UN);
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
      fail(err::device_timeout, "no data taken for " + duration_text(stall_timeout_));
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
  unlock_page();
  try {
    if (queue_) queue_->end_page();
    if (pdf_) pdf_->end_page();
  } catch (const PrinterFailure& f) {
    fail(f.error_number, f.reason);
  }
}

void LinuxPrinterDevice::close_fd() {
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

void LinuxPrinterDevice::close() {
  if (queue_) {
    queue_->close();
    // A job that could not be cancelled is said with the failure, or on
    // its own.
    const std::string& note = queue_->cancel_note();
    if (!note.empty()) {
      failure_ += failure_.empty() ? "printer " + shown_text(label_) + ": " : "; ";
      failure_ += shown_text(note);
    }
    queue_.reset();
  }
  if (pdf_) {
    pdf_->close();
    pdf_.reset();
  }
  close_fd();
}

}  // namespace talmoren
