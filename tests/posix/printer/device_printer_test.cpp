// The Linux device over a pseudo-terminal and the special files that stand
// for printers, through the printer channel.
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

#include "posix/printer/linux_printer.hpp"
#include "printer/device_helpers.hpp"
#include "printer/printer.hpp"
#include "printer/printer_failure.hpp"

namespace talmoren {
namespace {

std::string repeat(char ch, std::size_t n) {
  return std::string(n, ch);
}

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
  // nullopt leaves LPT1 unset, which is a different case from setting it to an empty string.
  std::optional<std::string> lpt1;
  LinuxPrinterDevice::TargetKind kind;
  std::string target;
};

// gtest finds this by argument-dependent lookup and prints the case's name in place of the
// object's bytes.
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
  // The target is worked out from the environment at the time of the call, so LPT1 has to be set
  // first; no device is opened.
  const LinuxPrinterDevice::Target t = LinuxPrinterDevice::printer_target();
  EXPECT_EQ(t.kind, c.kind);
  EXPECT_EQ(t.name, c.target);
}

using Kind = LinuxPrinterDevice::TargetKind;
// The case names become part of the test names, so they may hold only letters, digits and
// underscores, and must be unique. The bare names count as queues only while the working folder
// has no file so called.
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
  // The working folder belongs to the whole process, so the results are gathered first and
  // compared only after the old folder is back.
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
    // The channel is declared after the device it writes to, so it is destroyed before it.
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
  // Errors of one kind share a number: EACCES, EPERM and EROFS all give permission_denied. On
  // Linux EWOULDBLOCK has the same value as EAGAIN, so those two rows cannot differ.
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
  // A new device for each path, so that failure() can only hold the reason of this open. The FIFO
  // has no reader yet, and its expected text is that of ENXIO, which a non-blocking open for
  // writing returns; a blocking open would wait here for ever.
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
  // O_NONBLOCK lets the reading end open at once, although nobody has the FIFO open for writing.
  ASSERT_GE(reader, 0);
  env.set(fifo.string());
  LinuxPrinterDevice device;
  EXPECT_EQ(fault_of([&] { device.open(); }), err::device_unavailable);
  EXPECT_EQ(device.failure(),
            "printer " + fifo.string() + ": not a character device or a regular file");
  char buf[8];
  // 0 means that no writer is left, -1 that one is still there but sent nothing; either way the
  // refused device wrote no byte.
  EXPECT_LE(::read(reader, buf, sizeof buf), 0);
  ::close(reader);
}

TEST(LinuxPrinterDeviceOpen, DevFullIsOutOfPaperAtTheFirstByte) {
  // Linux answers every write to /dev/full with ENOSPC, while opening it succeeds.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  EnvLpt1 env;
  env.set("/dev/full");
  LinuxPrinterDevice device;
  PrinterChannel channel(device);
  try {
    // The channel opens the device itself at the first output, so the fault caught here comes from
    // writing the line end, not from an explicit open.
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
  // More than two lines of 80 characters, after which end_line must still bring the column back to
  // 0.
  channel.write_text(repeat('z', 200));
  channel.end_line();
  EXPECT_EQ(channel.printer_column(), 0);
}

// A pseudo-terminal stands for a serial printer: the master side reads what
// the printer would receive.
class PtyPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside the helper returns only from the helper; the macro makes SetUp stop
    // too, before LPT1 is set to an empty path.
    ASSERT_NO_FATAL_FAILURE(testing::open_pseudo_terminal(master_, slave_path_));
    env_.set(slave_path_);
  }
  void TearDown() override {
    // master_ is -1 when SetUp failed early or when the test has closed the master itself.
    if (master_ >= 0) ::close(master_);
  }

  // Reads until `count` bytes came or nothing more arrives for 2 seconds.
  std::string read_master(std::size_t count) {
    std::string got;
    // The terminal may hand the bytes over in pieces, and each piece starts the 2 seconds anew.
    // One read can return more than was asked for; the surplus is kept, so unexpected extra bytes
    // make the caller's comparison fail.
    while (got.size() < count) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      char buf[512];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      // On Linux, reading the master fails with EIO once the slave is closed and its data is used
      // up; what came before is still returned.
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
  // Without OPOST set at the start, the later check that it is cleared would prove nothing.
  ASSERT_NE(before & OPOST, 0u) << "a fresh terminal post-processes output";
  LinuxPrinterDevice device;
  PrinterChannel channel(device);
  channel.write_text("LINE\tONE");
  channel.end_line();
  // Bytes that a terminal's output processing could alter: a lone "\n" would usually arrive as
  // "\r\n".
  channel.write_text("\n\x7f\x1b");
  // The number is printed with a blank before and after it, hence " 80 " in the expected bytes.
  channel.write_number(80.0F);
  channel.end_line();
  EXPECT_EQ(slave_oflag() & OPOST, 0u) << "raw while open";
  const std::string expected = "LINE\tONE\r\n\n\x7f\x1b 80 \r\n";
  EXPECT_EQ(read_master(expected.size()), expected);
  channel.close();
  // The open master keeps the terminal alive, so its settings can still be read after the device
  // has closed the slave.
  EXPECT_EQ(slave_oflag(), before) << "settings put back at close";
}

TEST_F(PtyPrinter, ReopenAfterCloseAndTheBreakAt80) {
  LinuxPrinterDevice device;
  PrinterChannel channel(device);
  channel.write_text(repeat('q', 80));
  channel.close();
  channel.end_line();
  // The first "\r\n" is the break after the 80th character, the second comes from end_line, which
  // opens the closed printer again.
  const std::string expected = repeat('q', 80) + "\r\n\r\n";
  EXPECT_EQ(read_master(expected.size()), expected);
}

TEST_F(PtyPrinter, PrinterGoneIsADeviceFault) {
  LinuxPrinterDevice device;
  PrinterChannel channel(device);
  channel.write_text("A");
  // Waiting for "A" shows that the line was open and working, so the fault below belongs to "B"
  // alone.
  ASSERT_EQ(read_master(1), "A");
  ::close(master_);
  // Keeps TearDown from closing the same descriptor number a second time.
  master_ = -1;
  try {
    channel.write_text("B");
    FAIL() << "no fault";
  } catch (const Fault& f) {
    // Writing to a terminal whose master is gone fails with EIO, which write_error_number turns
    // into device_fault.
    EXPECT_EQ(f.error_number, err::device_fault);
  }
  // Closing must not throw even though the line is gone; an exception here would fail the test.
  channel.close();
}

TEST(LinuxPrinterDeviceWrite, WriteWhileClosedIsUnavailable) {
  LinuxPrinterDevice device;
  try {
    // Called without a channel, which would have opened the device first: write_byte does not open
    // it, but faults with the same number as a failed open.
    device.write_byte('A');
    FAIL() << "no fault";
  } catch (const Fault& f) {
    EXPECT_EQ(f.error_number, err::device_unavailable);
  }
}

}  // namespace
}  // namespace talmoren
