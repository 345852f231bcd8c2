// The printer channel over a recording device.
#include "printer/printer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "printer/device_helpers.hpp"
#include "printer/fake_printer_device.hpp"

namespace talmoren {
namespace {

using FakeDevice = testing::FakePrinterDevice;

class ChannelTest : public ::testing::Test {
 protected:
  FakeDevice device;
  PrinterChannel channel{device};
};

std::string repeat(char ch, std::size_t n) {
  return std::string(n, ch);
}

TEST_F(ChannelTest, StartsClosedAndOpensAtTheFirstByte) {
  EXPECT_FALSE(channel.printer_open());
  EXPECT_EQ(channel.printer_column(), 0);
  EXPECT_EQ(device.opens, 0);
  channel.write_text("");  // an empty item sends nothing, so nothing opens
  EXPECT_EQ(device.opens, 0);
  channel.end_line();
  EXPECT_TRUE(channel.printer_open());
  EXPECT_EQ(device.opens, 1);
  EXPECT_EQ(device.bytes, "\r\n");
  EXPECT_EQ(device.writes, 2u);
  channel.end_line();
  EXPECT_EQ(device.opens, 1);  // stays open
  EXPECT_EQ(device.bytes, "\r\n\r\n");
}

TEST_F(ChannelTest, StatementItemsAndNumberText) {
  channel.write_text("AB");
  channel.write_number(5.0F);
  channel.write_number(-3.25F);
  channel.write_text("C");
  EXPECT_EQ(channel.printer_column(), 12);
  channel.end_line();
  EXPECT_EQ(device.bytes, "AB 5 -3.25 C\r\n");
  EXPECT_EQ(channel.printer_column(), 0);
}

// send_printer_byte one byte at a time: the column, the line feed after each
// carriage return and the dropping of a line end's own line feed.
TEST_F(ChannelTest, BytesColumnsAndLineFeeds) {
  struct Step {
    std::uint8_t byte;
    bool line_end_lf;
    const char* sent;  // what reaches the device for this byte
    int column;        // printer_column afterwards
  };
  const std::vector<Step> table = {
      {'A', false, "A", 1},   {'B', false, "B", 2}, {8, false, "\b", 1},  // backspace steps back
      {8, false, "\b", 0},                                                //
      {8, false, "\b", 0},                                                // but never below 0
      {7, false, "\a", 0},     // other control bytes leave the column
      {'x', false, "x", 1},    //
      {10, true, "\n", 1},     // a line end's LF not after CR is sent
      {13, false, "\r\n", 0},  // CR brings its own LF
      {10, true, "", 0},       // and the line end's LF is dropped
      {13, false, "\r\n", 0},  //
      {10, false, "\n", 0},    // an unmarked LF after CR is sent
      {10, true, "\n", 0},     // after an LF a marked LF is sent
  };
  for (const Step& step : table) {
    const std::string before = device.bytes;
    channel.send_printer_byte(step.byte, step.line_end_lf);
    EXPECT_EQ(device.bytes.substr(before.size()), step.sent) << "byte " << int(step.byte);
    EXPECT_EQ(channel.printer_column(), step.column) << "byte " << int(step.byte);
  }
}

TEST_F(ChannelTest, HighBytesArePrintableAndSentUnchanged) {
  channel.write_text("\xB0\xDB\xFF");
  EXPECT_EQ(channel.printer_column(), 3);
  EXPECT_EQ(device.bytes, "\xB0\xDB\xFF");
}

// Lines whose items meet the width of 80: the bytes on the paper.
TEST_F(ChannelTest, FitRuleAndBreakAtColumn80) {
  struct Case {
    const char* name;
    std::vector<std::string> items;  // written in order, then one end_line
    std::string expected;
  };
  const std::string n8 = " 1234.6 ";  // the item of write_number(1234.6)
  const std::vector<Case> cases = {
      {"80 characters then the line end give an empty line",
       {repeat('a', 80)},
       repeat('a', 80) + "\r\n\r\n"},
      {"an item ending exactly at 80",
       {repeat('a', 72), "bbbbbbbb"},
       repeat('a', 72) + "bbbbbbbb\r\n\r\n"},
      {"an item that does not fit moves to a new line",
       {repeat('a', 73), "bbbbbbbb"},
       repeat('a', 73) + "\r\nbbbbbbbb\r\n"},
      {"more than 80 at column 0 is broken after the 80th",
       {repeat('a', 100)},
       repeat('a', 80) + "\r\n" + repeat('a', 20) + "\r\n"},
      {"more than 80 after other text starts a new line first",
       {"xy", repeat('a', 170)},
       "xy\r\n" + repeat('a', 80) + "\r\n" + repeat('a', 80) + "\r\n" + repeat('a', 10) + "\r\n"},
      {"exactly 160 at column 0",
       {repeat('a', 160)},
       repeat('a', 80) + "\r\n" + repeat('a', 80) + "\r\n\r\n"},
      {"an empty item at column 79 sends nothing",
       {repeat('a', 79), "", "b"},
       repeat('a', 79) + "b\r\n\r\n"},
      {"empty items send nothing, a 2-character item at 79 moves",
       {repeat('a', 79), "", "", "bc"},
       repeat('a', 79) + "\r\nbc\r\n"},
  };
  for (const Case& c : cases) {
    FakeDevice dev;
    PrinterChannel ch(dev);
    for (const std::string& item : c.items) ch.write_text(item);
    ch.end_line();
    EXPECT_EQ(dev.bytes, c.expected) << c.name;
    EXPECT_EQ(ch.printer_column(), 0) << c.name;
  }
}

TEST_F(ChannelTest, NumberItemCountsItsTrailingBlankInTheFitTest) {
  // 72 used: the 8-character item fits exactly and the break follows it.
  channel.write_text(repeat('a', 72));
  channel.write_number(1234.6F);
  EXPECT_EQ(device.bytes, repeat('a', 72) + " 1234.6 \r\n");
  channel.end_line();
  // 73 used: the same item starts a new line although its digits would fit.
  device.bytes.clear();
  channel.write_text(repeat('a', 73));
  channel.write_number(1234.6F);
  EXPECT_EQ(channel.printer_column(), 8);
  channel.end_line();
  EXPECT_EQ(device.bytes, repeat('a', 73) + "\r\n 1234.6 \r\n");
}

TEST_F(ChannelTest, CloseAndReopenAtTheNextByte) {
  channel.close();  // closing a closed channel does nothing
  EXPECT_EQ(device.closes, 0);
  channel.write_text("AB");
  channel.close();
  EXPECT_FALSE(channel.printer_open());
  EXPECT_EQ(device.closes, 1);
  EXPECT_EQ(device.opens, 1);
  // The column carries over the close; the next byte opens again.
  EXPECT_EQ(channel.printer_column(), 2);
  channel.write_text("C");
  EXPECT_TRUE(channel.printer_open());
  EXPECT_EQ(device.opens, 2);
  EXPECT_EQ(channel.printer_column(), 3);
  channel.end_line();
  EXPECT_EQ(device.bytes, "ABC\r\n");
  // last_was_cr carries over as well: a line end's LF right after a close
  // that followed a CR is still dropped.
  channel.send_printer_byte(13);
  channel.close();
  channel.send_printer_byte(10, true);
  EXPECT_EQ(device.bytes, "ABC\r\n\r\n");
  EXPECT_EQ(device.opens, 3);
}

TEST_F(ChannelTest, PageEndReachesOnlyAnOpenDevice) {
  channel.end_page();
  EXPECT_TRUE(device.page_ends.empty()) << "nothing was printed: no page to end";
  EXPECT_EQ(device.opens, 0) << "a page end opens nothing";
  channel.write_text("AB");
  channel.end_line();
  channel.end_page();
  channel.end_line();
  channel.end_page();
  EXPECT_EQ(device.page_ends, (std::vector<std::size_t>{4, 6}));
  EXPECT_EQ(device.bytes, "AB\r\n\r\n") << "a page end sends no byte";
  channel.close();
  channel.end_page();
  EXPECT_EQ(device.page_ends.size(), 2u);
}

TEST_F(ChannelTest, FailedOpenRaises68AndTriesAgainNextTime) {
  device.fail_open = true;
  try {
    channel.write_text("A");
    FAIL() << "no fault";
  } catch (const Fault& f) {
    EXPECT_EQ(f.error_number, err::device_unavailable);
  }
  EXPECT_FALSE(channel.printer_open());
  EXPECT_EQ(device.writes, 0u);
  device.fail_open = false;
  channel.write_text("B");
  EXPECT_TRUE(channel.printer_open());
  EXPECT_EQ(device.opens, 2);
  EXPECT_EQ(device.bytes, "B");
}

// A failing write request leaves exactly the bytes before it and the fault
// stops the statement: nothing more is sent.
TEST_F(ChannelTest, FailureKeepsExactlyTheBytesBeforeIt) {
  struct Case {
    std::size_t fail_at;
    std::uint8_t number;
  };
  // The statement sends: 80 x 'a', CR, LF (the break), "bc", CR, LF.
  const std::string full = repeat('a', 80) + "\r\n" + "bc" + "\r\n";
  for (const Case c : {Case{0, err::out_of_paper}, Case{40, err::device_fault},
                       Case{80, err::device_timeout}, Case{81, err::device_io_error},
                       Case{82, err::permission_denied}, Case{85, err::out_of_paper}}) {
    SCOPED_TRACE(::testing::Message() << "fail at " << c.fail_at);
    FakeDevice dev;
    dev.fail_at = c.fail_at;
    dev.fail_number = c.number;
    PrinterChannel ch(dev);
    std::optional<std::uint8_t> raised;
    try {
      ch.write_text(repeat('a', 80) + "bc");
      ch.end_line();
    } catch (const Fault& f) {
      raised = f.error_number;
    }
    ASSERT_TRUE(raised.has_value()) << "fail at " << c.fail_at;
    EXPECT_EQ(*raised, c.number);
    EXPECT_EQ(dev.bytes, full.substr(0, c.fail_at)) << "fail at " << c.fail_at;
    EXPECT_EQ(dev.writes, c.fail_at + 1) << "requests after the failing one";
  }
}

}  // namespace
}  // namespace talmoren
