/*
 * Appends bytes one at a time to an existing regular file and turns failures into a Fault. fd_ is
 * -1 unless open() passed its checks; write_byte() needs that, and close(), which the destructor
 * also runs, may be repeated. fail() stores the readable reason before it throws, and an open()
 * from the closed state clears it.
 */
#include "browser/node/file_printer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "numbers/numeric.hpp"
#include "numbers/shown_text.hpp"

namespace talmoren {

namespace {

std::uint8_t write_error_number(int error) {
  switch (error) {
    case ENOSPC:
      return err::out_of_paper;
    case EIO:
      return err::device_fault;
    case EACCES:
    case EPERM:
    case EROFS:
      return err::permission_denied;
    default:
      return err::device_io_error;
  }
}

}  // namespace

FilePrinterDevice::~FilePrinterDevice() {
  close();
}

// The names and words come from outside (LPT1, the system): the line holds
// only printable text.
void FilePrinterDevice::fail(std::uint8_t error_number, const std::string& reason) {
  failure_ = "printer " + shown_text(label_) + ": " + shown_text(reason);
  throw Fault{error_number};
}

void FilePrinterDevice::open() {
  if (fd_ >= 0) return;
  failure_.clear();
  const char* value = std::getenv("LPT1");
  if (value == nullptr || *value == '\0') {
    label_ = "LPT1";
    fail(err::device_unavailable, "no file is named for the printer (LPT1 is not set)");
  }
  label_ = value;
  const int fd = ::open(value, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) fail(err::device_unavailable, std::strerror(errno));
  struct stat info {};
  // fail() throws and fd_ is not yet set, so the local descriptor has to be closed here first or
  // it would leak.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    fail(err::device_unavailable, "not a regular file");
  }
  fd_ = fd;
}

void FilePrinterDevice::write_byte(std::uint8_t byte) {
  if (fd_ < 0) fail(err::device_unavailable, "not open");
  for (;;) {
    const ssize_t n = ::write(fd_, &byte, 1);
    if (n == 1) return;
    // A write of 0 bytes sets no errno, so it counts as EIO and ends as device_fault; an
    // interrupted write is tried again.
    const int error = n < 0 ? errno : EIO;
    if (error == EINTR) continue;
    fail(write_error_number(error), std::strerror(error));
  }
}

void FilePrinterDevice::close() {
  if (fd_ < 0) return;
  (void)::close(fd_);
  fd_ = -1;
}

}  // namespace talmoren
