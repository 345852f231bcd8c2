/*
 * Sorts the errno of a refused printer write into a few error numbers, with a catch-all for the
 * rest.
 */
#include "printer/printer_failure.hpp"

#include <cerrno>

namespace talmoren {

std::uint8_t write_error_number(int error) {
  switch (error) {
    case ENOSPC:
      return err::out_of_paper;
    case EIO:
      return err::device_fault;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names share one value, a second label would not compile.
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

}  // namespace talmoren
