// The print channel between screen and printer: the screen is shown before
// any item reaches the printer, whose writes may block.
#include "printer/output.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "printer/fake_printer_device.hpp"
#include "support/memory_console.hpp"

namespace talmoren {
namespace {

// Records, for each byte the printer receives, how many times the screen
// had been shown by then.
class ShowCountingDevice final : public PrinterDevice {
 public:
  explicit ShowCountingDevice(const MemoryConsole& console) : console_(console) {}
  void open() override {}
  void write_byte(std::uint8_t byte) override {
    bytes.push_back(static_cast<char>(byte));
    shows_at_byte.push_back(console_.shows());
  }
  void end_page() override {}
  void close() override {}

  std::string bytes;
  std::vector<int> shows_at_byte;

 private:
  const MemoryConsole& console_;
};

struct ItemCase {
  const char* name;
  void (*print)(Output&);
  std::size_t bytes;  // what the printer receives for the statement
};

void PrintTo(const ItemCase& c, std::ostream* os) {
  *os << c.name;
}

class OutputShowsTheScreenFirst : public ::testing::TestWithParam<ItemCase> {};

TEST_P(OutputShowsTheScreenFirst, BeforeThePrintersFirstByte) {
  MemoryConsole console;
  Screen screen(console);
  ShowCountingDevice device(console);
  PrinterChannel printer(device);
  Output out(screen, printer);
  out.write_text(Text("ON THE SCREEN"));
  ASSERT_EQ(console.shows(), 0) << "the screen's own items are only flushed";
  out.select_printer();
  GetParam().print(out);
  ASSERT_EQ(device.bytes.size(), GetParam().bytes) << device.bytes;
  for (const int shows : device.shows_at_byte) EXPECT_GE(shows, 1);
  EXPECT_EQ(screen.line(), 1) << "nothing of the statement on the screen";
}

INSTANTIATE_TEST_SUITE_P(
    Items, OutputShowsTheScreenFirst,
    ::testing::Values(ItemCase{"Text", [](Output& o) { o.write_text(Text("ABC")); }, 3},
                      ItemCase{"Number", [](Output& o) { o.write_number(5.0F); }, 3},
                      ItemCase{"LineEnd", [](Output& o) { o.end_line(); }, 2}),
    [](const ::testing::TestParamInfo<ItemCase>& item) { return std::string(item.param.name); });

}  // namespace
}  // namespace talmoren
