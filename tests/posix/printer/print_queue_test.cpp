// The print service as the printer without a real service: the failure
// table, a service that is not there (LPT1 naming a queue, and the default
// falling back to the first parallel printer), a service that takes the
// connection and never answers, and the tests' own service
// (fake_print_service.py) with each way a service can misbehave.
#include "posix/printer/print_queue.hpp"

#include <arpa/inet.h>
#include <cups/ipp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "posix/printer/linux_printer.hpp"
#include "printer/device_helpers.hpp"
#include "printer/fake_print_service.hpp"
#include "printer/printer.hpp"
#include "support/test_clock.hpp"

namespace talmoren {
namespace {

using testing::FakePrintService;
using testing::fault_of;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using namespace std::chrono_literals;

struct ServiceErrorCase {
  const char* name;
  int status;
  bool timed_out;
  std::uint8_t number;
};

void PrintTo(const ServiceErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class PrintServiceErrors : public ::testing::TestWithParam<ServiceErrorCase> {};

TEST_P(PrintServiceErrors, MapOntoTheDeviceFaults) {
  const ServiceErrorCase& c = GetParam();
  EXPECT_EQ(print_service_error_number(c.status, c.timed_out), c.number);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrintServiceErrors,
    ::testing::Values(
        ServiceErrorCase{"NoSuchDestination", IPP_STATUS_ERROR_NOT_FOUND, false,
                         err::device_unavailable},
        ServiceErrorCase{"DestinationGone", IPP_STATUS_ERROR_GONE, false, err::device_unavailable},
        ServiceErrorCase{"ServiceUnavailable", IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, false,
                         err::device_unavailable},
        ServiceErrorCase{"NotAcceptingJobs", IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, false,
                         err::device_fault},
        ServiceErrorCase{"PrinterDeactivated", IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED, false,
                         err::device_fault},
        ServiceErrorCase{"Forbidden", IPP_STATUS_ERROR_FORBIDDEN, false, err::permission_denied},
        ServiceErrorCase{"NotAuthenticated", IPP_STATUS_ERROR_NOT_AUTHENTICATED, false,
                         err::permission_denied},
        ServiceErrorCase{"NotAuthorized", IPP_STATUS_ERROR_NOT_AUTHORIZED, false,
                         err::permission_denied},
        ServiceErrorCase{"NoPasswordGiven", IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED, false,
                         err::permission_denied},
        ServiceErrorCase{"ClientTooSlow", IPP_STATUS_ERROR_TIMEOUT, false, err::device_timeout},
        ServiceErrorCase{"NoAnswerInTime", IPP_STATUS_ERROR_INTERNAL, true, err::device_timeout},
        ServiceErrorCase{"TimeoutWinsOverTheStatus", IPP_STATUS_ERROR_NOT_FOUND, true,
                         err::device_timeout},
        ServiceErrorCase{"InternalError", IPP_STATUS_ERROR_INTERNAL, false, err::device_io_error},
        ServiceErrorCase{"DocumentFormat", IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED, false,
                         err::device_io_error},
        ServiceErrorCase{"Busy", IPP_STATUS_ERROR_BUSY, false, err::device_io_error},
        ServiceErrorCase{"DeviceError", IPP_STATUS_ERROR_DEVICE, false, err::device_io_error}),
    [](const ::testing::TestParamInfo<ServiceErrorCase>& case_info) {
      return case_info.param.name;
    });

// The entries that choose the printer and the service, set for one test.
class ServiceEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    lpdest_.unset();
    printer_.unset();
  }
  ScopedEnv lpt1_{"LPT1"};
  ScopedEnv server_{"CUPS_SERVER"};
  ScopedEnv lpdest_{"LPDEST"};
  ScopedEnv printer_{"PRINTER"};
  TempDir dir_;
  // What stands for /dev/lp0 in every test here: no test may reach the
  // machine's own, whatever a fault makes the device fall back to.
  const std::string lp0_ = (dir_ / "lp0").string();
};

TEST_F(ServiceEnv, AQueueOfAServiceThatIsNotThereIsUnavailable) {
  const std::string socket = (dir_ / "cups.sock").string();
  server_.set(socket);
  lpt1_.set("Office_Laser");
  LinuxPrinterDevice device(LinuxPrinterDevice::default_stall_timeout, lp0_);
  PrinterChannel channel(device);
  EXPECT_EQ(fault_of([&] { channel.end_line(); }), err::device_unavailable);
  EXPECT_FALSE(channel.printer_open());
  EXPECT_EQ(device.failure(), "printer \"Office_Laser\": " + socket +
                                  ": the print service is not running (No such file or directory)");
}

// A server that takes no connection on the port: never the library's
// "Host is down" alone, and the port is named.
TEST_F(ServiceEnv, AServerWithoutAPrintServiceIsSaidSo) {
  // A port of the test's own, bound and not listening: a connection to it
  // is refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  server_.set(server);
  lpt1_.set("Office_Laser");
  LinuxPrinterDevice device(LinuxPrinterDevice::default_stall_timeout, lp0_);
  EXPECT_EQ(fault_of([&] { device.open(); }), err::device_unavailable);
  EXPECT_EQ(device.failure(),
            "printer \"Office_Laser\": " + server +
                ": no print service answers there (it is not running, or the host is down)");
  ::close(fd);
}

// The first parallel printer is a path of the test's own: no test touches
// the machine's /dev/lp0.
TEST_F(ServiceEnv, WithoutLpt1AndWithoutAServiceTheFirstParallelPrinterIsUsed) {
  server_.set((dir_ / "cups.sock").string());
  lpt1_.unset();
  const std::string& lp0 = lp0_;
  LinuxPrinterDevice device(LinuxPrinterDevice::default_stall_timeout, lp0);
  EXPECT_EQ(fault_of([&] { device.open(); }), err::device_unavailable);
  EXPECT_EQ(device.failure(), "printer " + lp0 + ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(lp0)) << "nothing is created";
}

// A socket that takes connections into its backlog and never answers.
class SilentService {
 public:
  explicit SilentService(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd_, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    EXPECT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
  }
  ~SilentService() { ::close(fd_); }
  SilentService(const SilentService&) = delete;
  SilentService& operator=(const SilentService&) = delete;

 private:
  int fd_ = -1;
};

TEST_F(ServiceEnv, AServiceThatDoesNotAnswerIsADeviceTimeout) {
  const std::string socket = (dir_ / "cups.sock").string();
  SilentService service(socket);
  server_.set(socket);
  struct Case {
    const char* name;
    const char* lpt1;  // nullptr: unset
    std::string failure;
  };
  for (const Case& c : {Case{"queue", "Office_Laser", "printer \"Office_Laser\": "},
                        Case{"default", nullptr, "printer (the print service's default): "}}) {
    if (c.lpt1 != nullptr) {
      lpt1_.set(c.lpt1);
    } else {
      lpt1_.unset();
    }
    LinuxPrinterDevice device(500ms, lp0_);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fault_of([&] { device.open(); }), err::device_timeout) << c.name;
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 500ms) << c.name;
    EXPECT_LT(waited, test_clock::scaled(20s)) << c.name;
    EXPECT_EQ(device.failure(), c.failure + "no answer from the print service in 500 ms") << c.name;
  }
}

// A bound no test case is meant to reach, however slow the machine.
std::chrono::milliseconds ample_bound() {
  return test_clock::scaled(std::chrono::seconds(10));
}

// --- the tests' own print service ---------------------------------------------

using namespace std::string_literals;

// A page of 20 lines, 880 bytes: more than the 300 bytes after which the
// service resets or stalls in the middle of the page.
void print_page(PrinterChannel& channel) {
  for (int line = 1; line <= 20; ++line) {
    channel.write_text("LINE " + std::to_string(100 + line) + " OF THE REPORT ...................");
    channel.end_line();
  }
  channel.end_page();
}

bool holds_no_escape(const std::string& text) {
  return text.find('\x1b') == std::string::npos && text.find('\a') == std::string::npos;
}

struct MisbehaviourCase {
  const char* name;
  std::vector<std::string> service;  // the mode and the options
  std::optional<std::uint8_t> number;
  std::string reason;  // after "printer \"Office_Laser\": "
  bool cancelled;      // the job is cancelled by its number
};

void PrintTo(const MisbehaviourCase& c, std::ostream* os) {
  *os << c.name;
}

class Misbehaviour : public ServiceEnv, public ::testing::WithParamInterface<MisbehaviourCase> {};

// The report counts as printed only when the service has confirmed the
// whole page; anything else is the fault that fits, in words that fit, with
// the job cancelled by its number, all within the bound of one request
// (plus the cancel's) however the service sends its bytes. A page the
// service confirms takes less than one bound: nothing is waited for that an
// answer does not need.
TEST_P(Misbehaviour, EndsInTheFaultThatFitsWithinTheBound) {
  const MisbehaviourCase& c = GetParam();
  FakePrintService service(dir_, c.service);
  lpt1_.set("Office_Laser");
  // The cases that end by the bound are given a short one, to show it; the
  // others an ample one, so a slow machine never turns them into timeouts.
  const auto bound = c.number == err::device_timeout ? 1500ms : ample_bound();
  LinuxPrinterDevice device(bound, lp0_);
  PrinterChannel channel(device);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fault_of([&] { print_page(channel); }), c.number);
  channel.close();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, test_clock::scaled(20s)) << "a generous deadline, far beyond the bound";
  if (!c.number) {
    EXPECT_LT(waited, bound) << "printed within one request's bound";
  } else if (c.number == err::device_timeout) {
    EXPECT_GE(waited, bound) << "ended by the bound";
    EXPECT_LT(waited, 2 * bound + test_clock::scaled(3s)) << "one request's bound and a cancel's";
  }
  EXPECT_EQ(device.failure(), c.number ? "printer \"Office_Laser\": " + c.reason : "");
  EXPECT_TRUE(holds_no_escape(device.failure()));
  const std::string log = service.log();
  EXPECT_EQ(log.find("cancel 41 done") != std::string::npos, c.cancelled) << log;
  EXPECT_EQ(log.find("cancel 0"), std::string::npos) << "a cancel names its job: " << log;
  // However it answers, the service is asked a few times, never again and
  // again: finding the destination, its options, the job, the page, the
  // read-back and the cancel.
  EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 12) << log.substr(0, 2000);
  if (!c.number) {
    EXPECT_NE(log.find("Create-Job job=0 printer=Office_Laser\n"), std::string::npos)
        << "the job goes to the destination asked for: " << log;
  }
  if (c.service[0] == "no-job-id" || c.service[0] == "bad-job-id") {
    EXPECT_EQ(log.find("Send-Document"), std::string::npos) << "the page into no job: " << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FakeService, Misbehaviour,
    ::testing::Values(
        MisbehaviourCase{"Confirmed", {"ok"}, std::nullopt, "", false},
        MisbehaviourCase{
            "LostAnswerButTheJobHasItsDocument", {"readback"}, std::nullopt, "", false},
        MisbehaviourCase{"ResetAtTheDocumentsEnd",
                         {"reset-at-end"},
                         err::device_io_error,
                         "the print service broke the connection off",
                         true},
        MisbehaviourCase{"ResetMidDocument",
                         {"reset-mid"},
                         err::device_io_error,
                         "the print service broke the connection off",
                         true},
        MisbehaviourCase{"NoAnswerToTheDocument",
                         {"no-answer"},
                         err::device_timeout,
                         "no answer from the print service in 1500 ms",
                         true},
        MisbehaviourCase{"StallMidDocument",
                         {"stall"},
                         err::device_timeout,
                         "no answer from the print service in 1500 ms",
                         true},
        MisbehaviourCase{"OneByteAtATime",
                         {"drip", "--drip", "0.4"},
                         err::device_timeout,
                         "no answer from the print service in 1500 ms",
                         true},
        // A pause in the middle of the answer, longer than the library's
        // own wait and well within the bound, is waited for.
        MisbehaviourCase{"PauseInTheAnswer", {"pause", "--drip", "2"}, std::nullopt, "", false},
        MisbehaviourCase{"EndlessContinues",
                         {"continues"},
                         err::device_timeout,
                         "no answer from the print service in 1500 ms",
                         true},
        MisbehaviourCase{"EndlessHeaderLines",
                         {"headers"},
                         err::device_timeout,
                         "no answer from the print service in 1500 ms",
                         true},
        MisbehaviourCase{"MalformedIpp",
                         {"malformed"},
                         err::device_io_error,
                         "the print service's answer is not IPP",
                         true},
        MisbehaviourCase{"GarbageHttp",
                         {"garbage-http"},
                         err::device_io_error,
                         "the print service's answer is not IPP",
                         true},
        MisbehaviourCase{"RefusedAtTheEndByHttp",
                         {"too-large"},
                         err::device_io_error,
                         "the print service answered HTTP 413 Request Entity Too Large",
                         true},
        MisbehaviourCase{
            "RefusedAtTheEndByIpp", {"refused"}, err::device_io_error, "server-error-busy", true},
        MisbehaviourCase{"JobForbiddenByHttp",
                         {"forbidden"},
                         err::permission_denied,
                         "the print service answered HTTP 403 Forbidden",
                         false},
        // The library answers a 426 by asking for encryption, which this
        // service never gives: never a success, and within the bound.
        MisbehaviourCase{"EncryptionRequired",
                         {"upgrade"},
                         err::device_timeout,
                         "no answer from the print service in 1500 ms",
                         true},
        MisbehaviourCase{"CreateJobWithoutAJobId",
                         {"no-job-id"},
                         err::device_io_error,
                         "the print service made no job",
                         false},
        MisbehaviourCase{"CreateJobWithAJobIdNotPositive",
                         {"bad-job-id"},
                         err::device_io_error,
                         "the print service gave the job the number -1",
                         false},
        MisbehaviourCase{"JobUnauthorizedByHttp",
                         {"unauthorized"},
                         err::permission_denied,
                         "the print service answered HTTP 401 Unauthorized",
                         false},
        // A redirect is asked again a few times, then said with where it
        // points; never sent again and again.
        MisbehaviourCase{"RedirectedElsewhere",
                         {"redirect"},
                         err::device_io_error,
                         "the print service sent the request elsewhere (HTTP 302 Found: "
                         "http://127.0.0.1:9/printers/Elsewhere)",
                         false},
        MisbehaviourCase{"HeaderLineOfAMegabyte",
                         {"long-header"},
                         err::device_io_error,
                         "the print service's answer is not HTTP",
                         false},
        // Every answer is whole but says it is 100 bytes longer, and then
        // nothing comes: each is taken as it is, with no wait for bytes it
        // does not need, before the next request or after the last.
        MisbehaviourCase{"ContentLengthTooLong", {"long-length"}, std::nullopt, "", false},
        // An attribute of 30 kB, or a destination that names itself "",
        // is no failure of the printer.
        MisbehaviourCase{
            "AttributeOf30Kilobytes", {"ok", "--big-attribute", "30000"}, std::nullopt, "", false},
        // One longer than the client library reads (32767 bytes) makes the
        // answer unreadable: said so, never a stale system error.
        MisbehaviourCase{"AttributeTooLongToRead",
                         {"ok", "--big-job-attribute", "40000"},
                         err::device_io_error,
                         "the print service's answer is not IPP",
                         false},
        MisbehaviourCase{"EmptyPrinterName", {"ok", "--name", ""}, std::nullopt, "", false},
        MisbehaviourCase{"CancelUnanswered",
                         {"no-answer", "--ignore-cancel"},
                         err::device_timeout,
                         "no answer from the print service in 1500 ms; job 41 left with the print "
                         "service: no answer from the print service in 1500 ms",
                         false},
        // A stopped destination is a device fault, never "unavailable".
        MisbehaviourCase{"StoppedWithAMessage",
                         {"ok", "--stopped", "Out of toner"},
                         err::device_fault,
                         "stopped: Out of toner",
                         false},
        MisbehaviourCase{"StoppedWithAReason",
                         {"ok", "--stopped", "", "--reasons", "media-jam"},
                         err::device_fault,
                         "stopped (media-jam)",
                         false},
        MisbehaviourCase{"StoppedWithEmptyReasons",
                         {"ok", "--stopped", "", "--reasons", ""},
                         err::device_fault,
                         "stopped",
                         false},
        MisbehaviourCase{"StateMessageWithEscapes",
                         {"ok", "--stopped", "\\x1b[31mRED\\x1b]0;pwned\\x07", "--name",
                          "Office\\x1b]0;pwned\\x07"},
                         err::device_fault,
                         "stopped: \\x1B[31mRED\\x1B]0;pwned\\x07",
                         false}),
    [](const ::testing::TestParamInfo<MisbehaviourCase>& case_info) {
      return case_info.param.name;
    });

TEST_F(ServiceEnv, TheConfirmedPageIsWhatTheServiceGot) {
  FakePrintService service(dir_, {"ok"});
  lpt1_.set("Office_Laser");
  LinuxPrinterDevice device(ample_bound(), lp0_);
  PrinterChannel channel(device);
  EXPECT_EQ(fault_of([&] { print_page(channel); }), std::nullopt);
  channel.close();
  const std::string documents = service.documents();
  EXPECT_EQ(documents.size(), 880u);
  EXPECT_EQ(documents.substr(0, 44), "LINE 101 OF THE REPORT ...................\r\n");
  EXPECT_NE(service.log().find("document 41 880"), std::string::npos) << service.log();
}

// A service that reads the page slowly but steadily: every write makes
// some progress, and still the whole request ends at its one bound, the
// page cut off and the job cancelled. (The page of 20 MB is more than the
// system's buffers hold; read at the service's pace it would take hours.)
TEST_F(ServiceEnv, ASlowReaderGetsOneBoundForTheWholePage) {
  FakePrintService service(dir_, {"slow-read"});
  lpt1_.set("Office_Laser");
  LinuxPrinterDevice device(1500ms, lp0_);
  PrinterChannel channel(device);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fault_of([&] {
              for (int line = 0; line < 400000; ++line) {
                channel.write_text("LINE OF A LONG PAGE ...........................");
                channel.end_line();
              }
              channel.end_page();
            }),
            err::device_timeout);
  channel.close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "a generous deadline";
  EXPECT_EQ(device.failure(),
            "printer \"Office_Laser\": the print service did not take the page in 1500 ms");
  EXPECT_TRUE(service.wait_for_log("cancel 41 done")) << service.log();
}

// A later page looks at the destination's state again: stopped after the
// first page, the second is refused at its first byte.
TEST_F(ServiceEnv, ALaterPageLooksAtTheDestinationAgain) {
  FakePrintService service(dir_, {"stop-after-job"});
  lpt1_.set("Office_Laser");
  LinuxPrinterDevice device(ample_bound(), lp0_);
  PrinterChannel channel(device);
  EXPECT_EQ(fault_of([&] { print_page(channel); }), std::nullopt);
  EXPECT_EQ(fault_of([&] { print_page(channel); }), err::device_fault);
  EXPECT_EQ(device.failure(), "printer \"Office_Laser\": stopped");
  EXPECT_EQ(service.log().find("job=42"), std::string::npos) << "no second job";
}

// The default destination named by the service is shown as plain text.
TEST_F(ServiceEnv, TheDefaultDestinationsNameIsShownPlain) {
  FakePrintService service(dir_, {"ok", "--name", "Off\\x1b]0;pwned\\x07", "--stopped", ""});
  lpt1_.unset();
  LinuxPrinterDevice device(ample_bound(), lp0_);
  EXPECT_EQ(fault_of([&] { device.open(); }), err::device_fault);
  EXPECT_EQ(device.failure(), "printer \"Off\\x1B]0;pwned\\x07\": stopped");
}

// The service's answer about its default, unreadable: a fault of the
// service, in its words; never "no default", which would print to the
// first parallel printer instead.
TEST_F(ServiceEnv, AnUnreadableAnswerAboutTheDefaultIsAFault) {
  FakePrintService service(dir_, {"ok", "--big-attribute", "40000"});
  lpt1_.unset();
  testing::write_file(lp0_, "");
  LinuxPrinterDevice device(ample_bound(), lp0_);
  PrinterChannel channel(device);
  EXPECT_EQ(fault_of([&] { print_page(channel); }), err::device_io_error);
  EXPECT_EQ(device.failure(),
            "printer (the print service's default): the print service's answer is not IPP");
  EXPECT_EQ(read_file(lp0_), "");
}

// A default that the service names "" is no destination a job can go to:
// said so, before any job is asked for, and never the first parallel
// printer in its place.
TEST_F(ServiceEnv, ADefaultWithoutANameIsUnavailable) {
  FakePrintService service(dir_, {"ok", "--name", ""});
  lpt1_.unset();
  testing::write_file(lp0_, "");
  LinuxPrinterDevice device(ample_bound(), lp0_);
  PrinterChannel channel(device);
  EXPECT_EQ(fault_of([&] { print_page(channel); }), err::device_unavailable);
  EXPECT_EQ(device.failure(),
            "printer (the print service's default): the print service's default has no name");
  EXPECT_EQ(read_file(lp0_), "");
  EXPECT_EQ(service.log().find("Create-Job"), std::string::npos) << service.log();
}

// A destination the user chose by LPDEST that the service does not have is
// reported; it is never replaced by the service's default or by /dev/lp0.
TEST_F(ServiceEnv, AnUnknownLpdestIsReported) {
  FakePrintService service(dir_, {"ok"});
  lpt1_.unset();
  lpdest_.set("No_Such_Queue");
  const std::string& lp0 = lp0_;
  testing::write_file(lp0, "");
  LinuxPrinterDevice device(ample_bound(), lp0);
  PrinterChannel channel(device);
  EXPECT_EQ(fault_of([&] { print_page(channel); }), err::device_unavailable);
  EXPECT_EQ(device.failure(),
            "printer \"No_Such_Queue\": LPDEST environment variable names default destination "
            "that does not exist.");
  EXPECT_EQ(read_file(lp0), "");
  EXPECT_EQ(service.log().find("Create-Job"), std::string::npos) << service.log();
}

// PRINTER=lp is the traditional placeholder: with no default on the
// service, the page goes to the first parallel printer (here a file of the
// test's own standing for it).
TEST_F(ServiceEnv, PrinterLpWithoutAServiceDefaultPrintsToTheFirstParallelPrinter) {
  FakePrintService service(dir_, {"ok", "--no-default"});
  lpt1_.unset();
  printer_.set("lp");
  const std::string& lp0 = lp0_;
  testing::write_file(lp0, "");
  LinuxPrinterDevice device(ample_bound(), lp0);
  PrinterChannel channel(device);
  EXPECT_EQ(fault_of([&] { print_page(channel); }), std::nullopt);
  channel.close();
  EXPECT_EQ(read_file(lp0).size(), 880u);
  EXPECT_EQ(device.failure(), "");
  EXPECT_EQ(service.log().find("Create-Job"), std::string::npos) << service.log();
}

// LPT1 itself is shown plain, whatever it holds.
TEST_F(ServiceEnv, Lpt1IsShownPlain) {
  FakePrintService service(dir_, {"ok"});
  lpt1_.set("report\x1b]0;pwned\a\x1b[31mRED");
  LinuxPrinterDevice device(ample_bound(), lp0_);
  EXPECT_EQ(fault_of([&] { device.open(); }), err::device_unavailable);
  EXPECT_EQ(device.failure(),
            "printer \"report\\x1B]0;pwned\\x07\\x1B[31mRED\": The printer or class does not "
            "exist.");
}

}  // namespace
}  // namespace talmoren
