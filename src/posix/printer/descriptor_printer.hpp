// A printer reached through a file descriptor: a character device (a
// terminal line is switched to raw mode) or an existing regular file that
// each page is added to, whole, under a lock. Nothing is ever created.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "printer/printer_device.hpp"
#include "printer/wait_bounds.hpp"

struct termios;

namespace talmoren {

class DescriptorPrinter final : public PrinterDevice {
 public:
  DescriptorPrinter(std::string path, const WaitBounds& bounds);
  ~DescriptorPrinter() override;
  DescriptorPrinter(const DescriptorPrinter&) = delete;
  DescriptorPrinter& operator=(const DescriptorPrinter&) = delete;

  // Opens the path without creating it. Throws PrinterFailure (68) for a
  // path that is not there or is neither a character device nor a regular
  // file, with the system's words.
  void open() override;
  // One write request of one byte, waited for up to the stalled device's
  // bound; a file is locked for the page from its first byte.
  void write_byte(std::uint8_t byte) override;
  // Gives up the page's lock of a file.
  void end_page() override;
  // Puts a terminal line's settings back and closes. Never fails.
  void close() override;

  // Puts back the settings of a terminal line that an open device switched
  // to raw mode. Async-signal-safe, for the handlers of fatal signals.
  static void restore_after_signal();

 private:
  void write_to_fd(std::uint8_t byte);
  void lock_page();
  void unlock_page();

  std::string path_;
  WaitBounds bounds_;
  int fd_ = -1;
  // A file standing for the printer is locked (flock) from a page's first
  // byte to its end, so that two programs printing to it add whole pages.
  bool is_file_ = false;
  bool page_locked_ = false;
  // The settings of a terminal switched to raw mode, put back at close.
  std::unique_ptr<struct ::termios> saved_terminal_;
};

}  // namespace talmoren
