// The printer channel over a recording device, and the Linux device over a
// pseudo-terminal and the special files that stand for printers.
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
#include "printer/linux_printer.hpp"
#include "printer/printer_failure.hpp"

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

// ---------------------------------------------------------------------------
// LinuxPrinterDevice

// LPT1 for one test, the old value put back afterwards.
class EnvLpt1 : public testing::ScopedEnv {
 public:
  EnvLpt1() : ScopedEnv("LPT1") {}
};

using testing::fault_of;
using testing::TempDir;

// What LPT1 names: nothing is the service's default, a name without '/' a
// queue, anything with '/' a path (even a relative one).
struct TargetCase {
  const char* name;
  std::optional<std::string> lpt1;
  LinuxPrinterDevice::TargetKind kind;
  std::string target;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

class LinuxPrinterDeviceTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(LinuxPrinterDeviceTarget, FromLpt1) {
  const TargetCase& c = GetParam();
  EnvLpt1 env;
  if (c.lpt1) {
    env.set(*c.lpt1);
  } else {
    env.unset();
  }
  const LinuxPrinterDevice::Target t = LinuxPrinterDevice::printer_target();
  EXPECT_EQ(t.kind, c.kind);
  EXPECT_EQ(t.name, c.target);
}

using Kind = LinuxPrinterDevice::TargetKind;
INSTANTIATE_TEST_SUITE_P(
    Lpt1, LinuxPrinterDeviceTarget,
    ::testing::Values(TargetCase{"Unset", std::nullopt, Kind::service_default, ""},
                      TargetCase{"Empty", "", Kind::service_default, ""},
                      TargetCase{"QueueName", "Office_Laser", Kind::queue, "Office_Laser"},
                      TargetCase{"NameWithADot", "report.prn", Kind::queue, "report.prn"},
                      TargetCase{"RelativePath", "./report.prn", Kind::path, "./report.prn"},
                      TargetCase{"UsbPrinter", "/dev/usb/lp0", Kind::path, "/dev/usb/lp0"},
                      TargetCase{"SerialLine", "/dev/ttyS0", Kind::path, "/dev/ttyS0"}),
    [](const ::testing::TestParamInfo<TargetCase>& case_info) { return case_info.param.name; });

// A bare name that is a file in the working folder stands for the printer;
// one that is a folder, or nothing there, is still a queue.
TEST(LinuxPrinterDeviceTargetInWorkingFolder, BareNameOfAFileIsThatFile) {
  EnvLpt1 env;
  TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  testing::write_file("report.prn", "");
  std::filesystem::create_directory("Office_Laser");

  env.set("report.prn");
  const LinuxPrinterDevice::Target file = LinuxPrinterDevice::printer_target();
  env.set("Office_Laser");
  const LinuxPrinterDevice::Target folder = LinuxPrinterDevice::printer_target();
  env.set("other.prn");
  const LinuxPrinterDevice::Target nothing = LinuxPrinterDevice::printer_target();

  env.set("report.prn");
  {
    LinuxPrinterDevice device;
    PrinterChannel channel(device);
    channel.write_text("AB");
    channel.end_line();
    channel.close();
  }
  const std::string written = testing::read_file("report.prn");
  std::filesystem::current_path(previous);

  EXPECT_EQ(file.kind, LinuxPrinterDevice::TargetKind::path);
  EXPECT_EQ(file.name, "report.prn");
  EXPECT_EQ(folder.kind, LinuxPrinterDevice::TargetKind::queue);
  EXPECT_EQ(nothing.kind, LinuxPrinterDevice::TargetKind::queue);
  EXPECT_EQ(written, "AB\r\n");
}

TEST(LinuxPrinterDeviceErrors, ErrnoToErrorNumber) {
  const std::vector<std::pair<int, std::uint8_t>> table = {
      {ENOSPC, err::out_of_paper},       {EIO, err::device_fault},
      {EAGAIN, err::device_timeout},     {EWOULDBLOCK, err::device_timeout},
      {ETIMEDOUT, err::device_timeout},  {EBUSY, err::device_timeout},
      {ENODEV, err::device_unavailable}, {ENXIO, err::device_unavailable},
      {EACCES, err::permission_denied},  {EPERM, err::permission_denied},
      {EROFS, err::permission_denied},   {EPIPE, err::device_io_error},
      {EFBIG, err::device_io_error},     {EBADF, err::device_io_error},
  };
  for (const auto& [error, number] : table) {
    EXPECT_EQ(write_error_number(error), number) << "errno " << error;
  }
}

TEST(LinuxPrinterDeviceOpen, RefusesWhatIsNeitherDeviceNorFileAndCreatesNothing) {
  EnvLpt1 env;
  TempDir dir;
  const auto missing = dir / "no-such-printer";
  const auto fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  // Each with the reason the user sees after the run.
  const std::vector<std::pair<std::filesystem::path, std::string>> refused = {
      {missing, "No such file or directory"},
      {dir / ".", "Is a directory"},
      {dir / "no-such-folder" / "file", "No such file or directory"},
      {fifo, "No such device or address"},  // no reader
  };
  for (const auto& [path, reason] : refused) {
    env.set(path.string());
    LinuxPrinterDevice device;
    EXPECT_EQ(fault_of([&] { device.open(); }), err::device_unavailable) << path;
    EXPECT_EQ(device.failure(), "printer " + path.string() + ": " + reason);
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));

  // A FIFO with a reader opens, and is still refused.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  env.set(fifo.string());
  LinuxPrinterDevice device;
  EXPECT_EQ(fault_of([&] { device.open(); }), err::device_unavailable);
  EXPECT_EQ(device.failure(),
            "printer " + fifo.string() + ": not a character device or a regular file");
  char buf[8];
  EXPECT_LE(::read(reader, buf, sizeof buf), 0);
  ::close(reader);
}

TEST(LinuxPrinterDeviceOpen, DevFullIsOutOfPaperAtTheFirstByte) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  EnvLpt1 env;
  env.set("/dev/full");
  LinuxPrinterDevice device;
  PrinterChannel channel(device);
  try {
    channel.end_line();
    FAIL() << "no fault";
  } catch (const Fault& f) {
    EXPECT_EQ(f.error_number, err::out_of_paper);
  }
  EXPECT_TRUE(channel.printer_open());  // opened; the write failed
  channel.close();
}

TEST(LinuxPrinterDeviceOpen, DevNullAcceptsEveryByte) {
  // A character device that is neither a terminal nor a printer: the printer
  // request it refuses is of no consequence.
  if (::access("/dev/null", W_OK) != 0) GTEST_SKIP() << "no /dev/null";
  EnvLpt1 env;
  env.set("/dev/null");
  LinuxPrinterDevice device;
  PrinterChannel channel(device);
  channel.write_text(repeat('z', 200));
  channel.end_line();
  EXPECT_EQ(channel.printer_column(), 0);
}

// A pseudo-terminal stands for a serial printer: the master side reads what
// the printer would receive.
class PtyPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::open_pseudo_terminal(master_, slave_path_));
    env_.set(slave_path_);
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
  }

  // Reads until `count` bytes came or nothing more arrives for 2 seconds.
  std::string read_master(std::size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      char buf[512];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // The output flags of the slave side, seen from the master.
  tcflag_t slave_oflag() {
    struct termios t {};
    EXPECT_EQ(tcgetattr(master_, &t), 0);
    return t.c_oflag;
  }

  EnvLpt1 env_;
  int master_ = -1;
  std::string slave_path_;
};

TEST_F(PtyPrinter, BytesArriveUnchanged) {
  const tcflag_t before = slave_oflag();
  ASSERT_NE(before & OPOST, 0u) << "a fresh terminal post-processes output";
  LinuxPrinterDevice device;
  PrinterChannel channel(device);
  channel.write_text("LINE\tONE");
  channel.end_line();
  channel.write_text("\n\x7f\x1b");
  channel.write_number(80.0F);
  channel.end_line();
  EXPECT_EQ(slave_oflag() & OPOST, 0u) << "raw while open";
  const std::string expected = "LINE\tONE\r\n\n\x7f\x1b 80 \r\n";
  EXPECT_EQ(read_master(expected.size()), expected);
  channel.close();
  EXPECT_EQ(slave_oflag(), before) << "settings put back at close";
}

TEST_F(PtyPrinter, ReopenAfterCloseAndTheBreakAt80) {
  LinuxPrinterDevice device;
  PrinterChannel channel(device);
  channel.write_text(repeat('q', 80));
  channel.close();
  channel.end_line();
  const std::string expected = repeat('q', 80) + "\r\n\r\n";
  EXPECT_EQ(read_master(expected.size()), expected);
}

TEST_F(PtyPrinter, PrinterGoneIsADeviceFault) {
  LinuxPrinterDevice device;
  PrinterChannel channel(device);
  channel.write_text("A");
  ASSERT_EQ(read_master(1), "A");
  ::close(master_);
  master_ = -1;
  try {
    channel.write_text("B");
    FAIL() << "no fault";
  } catch (const Fault& f) {
    EXPECT_EQ(f.error_number, err::device_fault);
  }
  channel.close();
}

TEST(LinuxPrinterDeviceWrite, WriteWhileClosedIsUnavailable) {
  LinuxPrinterDevice device;
  try {
    device.write_byte('A');
    FAIL() << "no fault";
  } catch (const Fault& f) {
    EXPECT_EQ(f.error_number, err::device_unavailable);
  }
}

}  // namespace
}  // namespace talmoren
