// A printer device for tests: records the bytes of every write request and
// where each page end came, and can fail the open, or the write request with a chosen index, with a
// chosen error number.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "printer/printer_device.hpp"

namespace talmoren::testing {

class FakePrinterDevice final : public PrinterDevice {
 public:
  void open() override {
    ++opens;
    if (fail_open) throw Fault{err::device_unavailable};
    is_open = true;
  }
  void write_byte(std::uint8_t byte) override {
    EXPECT_TRUE(is_open) << "write to a closed device";
    if (fail_at && writes == *fail_at) {
      ++writes;
      throw Fault{fail_number};
    }
    ++writes;
    bytes.push_back(static_cast<char>(byte));
  }
  void end_page() override {
    EXPECT_TRUE(is_open) << "page end on a closed device";
    page_ends.push_back(bytes.size());
    if (fail_page_end) throw Fault{*fail_page_end};
  }
  void close() override {
    ++closes;
    is_open = false;
  }

  std::string bytes;
  std::vector<std::size_t> page_ends;  // bytes written at each page end
  std::size_t writes = 0;              // write requests, failed ones included
  int opens = 0;
  int closes = 0;
  bool is_open = false;
  bool fail_open = false;
  std::optional<std::size_t> fail_at;
  std::uint8_t fail_number = err::out_of_paper;
  std::optional<std::uint8_t> fail_page_end;
};

}  // namespace talmoren::testing
