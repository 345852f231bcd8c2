#include "printer/printer.hpp"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "screen/screen.hpp"

namespace talmoren {

namespace {

constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t line_feed = 10;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t first_printable = 32;

constexpr const char* default_device = "/dev/lp0";

[[noreturn]] void fail(std::uint8_t error_number) {
  throw Fault{error_number};
}

}  // namespace

// ---------------------------------------------------------------------------
// LinuxPrinterDevice

LinuxPrinterDevice::LinuxPrinterDevice() = default;

LinuxPrinterDevice::~LinuxPrinterDevice() {
  close();
}

std::string LinuxPrinterDevice::device_path() {
  const char* value = std::getenv("LPT1");
  if (value != nullptr && *value != '\0') return value;
  return default_device;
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

void LinuxPrinterDevice::open() {
  if (fd_ >= 0) return;
  path_ = device_path();

  // A printer that goes away must end in a fault report, never in a signal.
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    std::signal(SIGPIPE, SIG_IGN);
  }

  // Opened without waiting, so a FIFO without a reader cannot hang the open;
  // the device is never created. Writes block again once it is accepted.
  int fd;
  do {
    fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(err::device_unavailable);

  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    ::close(fd);
    fail(err::device_unavailable);
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    fail(err::device_unavailable);
  }

  if (isatty(fd) != 0) {
    // A serial printer: every byte must reach it unchanged.
    auto saved = std::make_unique<struct ::termios>();
    if (tcgetattr(fd, saved.get()) != 0) {
      ::close(fd);
      fail(err::device_unavailable);
    }
    struct ::termios raw = *saved;
    cfmakeraw(&raw);
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
      ::close(fd);
      fail(err::device_unavailable);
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
  if (fd_ < 0) fail(err::device_unavailable);
  for (;;) {
    const ssize_t written = ::write(fd_, &byte, 1);
    if (written == 1) return;
    if (written == 0) fail(err::device_io_error);
    if (errno == EINTR) continue;
    fail(write_error_number(errno));
  }
}

void LinuxPrinterDevice::close() {
  if (fd_ < 0) return;
  if (saved_terminal_) {
    (void)tcsetattr(fd_, TCSANOW, saved_terminal_.get());
    saved_terminal_.reset();
  }
  (void)::close(fd_);
  fd_ = -1;
}

// ---------------------------------------------------------------------------
// PrinterChannel

PrinterChannel::PrinterChannel(PrinterDevice& device) : device_(device) {}

void PrinterChannel::send_printer_byte(std::uint8_t byte, bool line_end_lf) {
  if (!printer_open_) {
    device_.open();
    printer_open_ = true;
  }
  pass_byte(byte, line_end_lf);
  if (byte >= first_printable && printer_column_ >= printer_width) {
    pass_byte(carriage_return, false);
  }
}

void PrinterChannel::pass_byte(std::uint8_t byte, bool line_end_lf) {
  if (byte >= first_printable) {
    ++printer_column_;
  } else if (byte == carriage_return) {
    printer_column_ = 0;
  } else if (byte == backspace && printer_column_ > 0) {
    --printer_column_;
  }

  if (!(line_end_lf && byte == line_feed && last_was_cr_)) device_.write_byte(byte);
  last_was_cr_ = byte == carriage_return;
  if (byte == carriage_return) device_.write_byte(line_feed);
}

void PrinterChannel::write_item(const Text& item) {
  if (needs_line_end_before(printer_column_, printer_width, item.size())) end_line();
  for (const char ch : item) send_printer_byte(static_cast<std::uint8_t>(ch));
}

void PrinterChannel::write_text(const Text& text) {
  write_item(text);
}

void PrinterChannel::write_number(Single value) {
  write_item(number_text(value) + ' ');
}

void PrinterChannel::end_line() {
  send_printer_byte(carriage_return);
  send_printer_byte(line_feed, true);
}

void PrinterChannel::close() {
  if (!printer_open_) return;
  printer_open_ = false;
  device_.close();
}

}  // namespace talmoren
