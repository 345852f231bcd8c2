// The Linux printer device on what stands for a printer without a print
// service: a regular file that each page is added to, and a terminal line
// whose output is stopped (a printer that takes nothing).
#include "posix/printer/linux_printer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "printer/device_helpers.hpp"
#include "printer/printer.hpp"
#include "support/test_clock.hpp"

namespace talmoren {
namespace {

using testing::fault_of;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;
using namespace std::chrono_literals;

TEST(FilePrinter, EachPageIsAddedAtTheEndOfTheFile) {
  ScopedEnv lpt1("LPT1");
  TempDir dir;
  const auto file = dir / "report.prn";
  write_file(file, "KEPT\n");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  lpt1.set(file.string());

  LinuxPrinterDevice device;
  PrinterChannel channel(device);
  channel.write_text("AB");
  channel.end_line();
  EXPECT_EQ(read_file(file), "KEPT\nAB\r\n") << "each byte is in the file as it is sent";

  // Whatever else lands at the end meanwhile, the next byte goes after it.
  {
    std::ofstream other(file, std::ios::binary | std::ios::app);
    other << "X";
  }
  channel.write_text("C");
  channel.end_line();
  channel.end_page();
  channel.close();
  EXPECT_EQ(read_file(file), "KEPT\nAB\r\nXC\r\n");

  // Reopened: added again, never truncated.
  channel.write_text("D");
  channel.end_line();
  channel.close();
  EXPECT_EQ(read_file(file), "KEPT\nAB\r\nXC\r\nD\r\n");
  EXPECT_EQ(device.failure(), "");

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the file's mode is left alone";
}

// Two printers on one file: the page of one holds the file (flock) from its
// first byte to its end; the other waits, within its timeout, and then adds
// its own page whole, or gives up with "Permission denied".
TEST(FilePrinter, APageHoldsTheFileUntilItEnds) {
  ScopedEnv lpt1("LPT1");
  TempDir dir;
  const auto file = dir / "report.prn";
  write_file(file, "");
  lpt1.set(file.string());

  LinuxPrinterDevice first;
  PrinterChannel first_channel(first);
  first_channel.write_text("FIRST");
  first_channel.end_line();

  LinuxPrinterDevice second(300ms);
  PrinterChannel second_channel(second);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fault_of([&] { second_channel.write_text("SECOND"); }), err::permission_denied);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, test_clock::scaled(10s));
  EXPECT_EQ(second.failure(),
            "printer " + file.string() + ": locked by another program for 300 ms");
  second_channel.close();
  EXPECT_EQ(read_file(file), "FIRST\r\n") << "nothing of the refused page";

  LinuxPrinterDevice third(20s);
  PrinterChannel third_channel(third);
  std::thread later([&] {
    std::this_thread::sleep_for(300ms);
    first_channel.write_text("END");
    first_channel.end_line();
    first_channel.end_page();
  });
  // Waits for the first page's end, then adds its own after it.
  EXPECT_EQ(fault_of([&] {
              third_channel.write_text("THIRD");
              third_channel.end_line();
              third_channel.end_page();
            }),
            std::nullopt);
  later.join();
  EXPECT_EQ(read_file(file), "FIRST\r\nEND\r\nTHIRD\r\n");

  // A closed printer leaves the file free.
  first_channel.write_text("AGAIN");
  first_channel.close();
  LinuxPrinterDevice fourth(300ms);
  PrinterChannel fourth_channel(fourth);
  EXPECT_EQ(fault_of([&] { fourth_channel.write_text("4"); }), std::nullopt);
}

TEST(FilePrinter, ARelativePathIsAFileInTheCurrentFolder) {
  ScopedEnv lpt1("LPT1");
  TempDir dir;
  write_file(dir / "report.prn", "");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  lpt1.set("./report.prn");
  {
    LinuxPrinterDevice device;
    PrinterChannel channel(device);
    channel.write_text("R");
    channel.end_line();
  }
  std::filesystem::current_path(old);
  EXPECT_EQ(read_file(dir / "report.prn"), "R\r\n");
}

TEST(DevicePrinter, DevFullNamesThePrinterAndTheSystemsReason) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ScopedEnv lpt1("LPT1");
  lpt1.set("/dev/full");
  LinuxPrinterDevice device;
  PrinterChannel channel(device);
  EXPECT_EQ(fault_of([&] { channel.end_line(); }), err::out_of_paper);
  EXPECT_EQ(device.failure(), "printer /dev/full: No space left on device");
}

// A pseudo-terminal whose output the test can stop, as a printer that takes
// nothing: the slave side is the printer's path.
class StoppedLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing::open_pseudo_terminal(master_, path_));
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    lpt1_.set(path_);
  }
  void TearDown() override {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  tcflag_t oflag() {
    struct termios t {};
    EXPECT_EQ(tcgetattr(slave_, &t), 0);
    return t.c_oflag;
  }
  // Processor time this thread has used, in milliseconds.
  static long cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
  }

  ScopedEnv lpt1_{"LPT1"};
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

TEST_F(StoppedLine, AWriteWithoutProgressIsADeviceTimeoutAndCostsNoProcessorTime) {
  ASSERT_EQ(tcflow(slave_, TCOOFF), 0);
  LinuxPrinterDevice device(400ms);
  PrinterChannel channel(device);
  const auto start = std::chrono::steady_clock::now();
  const long cpu_before = cpu_ms();
  EXPECT_EQ(fault_of([&] { channel.write_text("A"); }), err::device_timeout);
  const auto waited = std::chrono::steady_clock::now() - start;
  const long cpu_used = cpu_ms() - cpu_before;
  EXPECT_GE(waited, 400ms);
  EXPECT_LT(waited, test_clock::scaled(10s));
  EXPECT_LT(cpu_used, 100) << "the wait sleeps in poll()";
  EXPECT_EQ(device.failure(), "printer " + path_ + ": no data taken for 400 ms");
  EXPECT_TRUE(channel.printer_open());
  channel.close();
  ASSERT_EQ(tcflow(slave_, TCOON), 0);
}

TEST_F(StoppedLine, OutputResumedBeforeTheTimeoutIsNoFault) {
  ASSERT_EQ(tcflow(slave_, TCOOFF), 0);
  LinuxPrinterDevice device(20s);
  PrinterChannel channel(device);
  std::thread resume([this] {
    std::this_thread::sleep_for(300ms);
    (void)tcflow(slave_, TCOON);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fault_of([&] { channel.write_text("Z"); }), std::nullopt);
  const auto waited = std::chrono::steady_clock::now() - start;
  resume.join();
  EXPECT_GE(waited, 250ms) << "the byte waited for the line";
  EXPECT_LT(waited, test_clock::scaled(10s));
  pollfd p{master_, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, test_clock::scaled_ms(5000)), 1);
  char got = 0;
  EXPECT_EQ(::read(master_, &got, 1), 1);
  EXPECT_EQ(got, 'Z');
  channel.close();
}

TEST_F(StoppedLine, TheSignalRestoreGivesTheLineItsSettingsBack) {
  const tcflag_t before = oflag();
  ASSERT_NE(before & OPOST, 0u);
  LinuxPrinterDevice device;
  PrinterChannel channel(device);
  channel.write_text("S");
  ASSERT_EQ(oflag() & OPOST, 0u) << "raw while open";
  LinuxPrinterDevice::restore_after_signal();
  EXPECT_EQ(oflag(), before);
  LinuxPrinterDevice::restore_after_signal();  // twice is harmless
  channel.close();
  EXPECT_EQ(oflag(), before);

  // After the close there is nothing to put back: a later change stays.
  struct termios t {};
  ASSERT_EQ(tcgetattr(slave_, &t), 0);
  cfmakeraw(&t);
  ASSERT_EQ(tcsetattr(slave_, TCSANOW, &t), 0);
  LinuxPrinterDevice::restore_after_signal();
  EXPECT_EQ(oflag() & OPOST, 0u);
}

}  // namespace
}  // namespace talmoren
