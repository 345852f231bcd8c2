// The printer device as the channel sees it: opened, sent bytes, told of a
// page's end and closed, whatever the operating system puts behind it.
#pragma once

#include <cstdint>

namespace talmoren {

// The operating system's side of the printer device. Failures throw Fault
// with the error number of the condition.
class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual void open() = 0;
  virtual void write_byte(std::uint8_t byte) = 0;
  // The last byte of a page has been written: a printer that gathers a page
  // before it prints (a print queue's job) may print it now. A device that
  // prints as it receives has nothing to do.
  virtual void end_page() {}
  virtual void close() = 0;
};

}  // namespace talmoren
