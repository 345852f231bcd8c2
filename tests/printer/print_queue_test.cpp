// The print service as the printer, as far as it can be tried without a
// running service: the failure table, a service that is not there (LPT1
// naming a queue, and the default falling back to /dev/lp0), and a service
// that takes the connection and never answers.
#include "printer/print_queue.hpp"

#include <cups/ipp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "printer/device_helpers.hpp"
#include "printer/linux_printer.hpp"
#include "printer/printer.hpp"

namespace talmoren {
namespace {

using testing::fault_of;
using testing::ScopedEnv;
using testing::TempDir;
using namespace std::chrono_literals;

// Checks the printer's failure handling at two levels. A parameterised table hands CUPS statuses
// straight to print_service_error_number, while the fixture tests build a LinuxPrinterDevice,
// point it at a Unix socket path in a temporary directory and compare both the fault number and
// the text of failure(). Each fixture test sets the environment before it constructs the device.
// No real print service is contacted: the socket is either absent or held by a listener that stays
// silent.
struct ServiceErrorCase {
  const char* name;
  int status;
  // Outranks the status when true: IPP_STATUS_ERROR_NOT_FOUND gives device_unavailable with false
  // but device_timeout with true.
  bool timed_out;
  std::uint8_t number;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ServiceErrorCase.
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
      // Used unchanged as part of the test's name, so a row's name must be unique and hold no
      // blanks or punctuation.
      return case_info.param.name;
    });

// The entries that choose the printer and the service, set for one test.
class ServiceEnv : public ::testing::Test {
 protected:
  // Clears the two entries that could otherwise name a queue from the environment of whoever runs
  // the tests. LPT1 and CUPS_SERVER are left to each test, which sets or unsets them itself.
  void SetUp() override {
    lpdest_.unset();
    printer_.unset();
  }
  ScopedEnv lpt1_{"LPT1"};
  ScopedEnv server_{"CUPS_SERVER"};
  ScopedEnv lpdest_{"LPDEST"};
  ScopedEnv printer_{"PRINTER"};
  TempDir dir_;
};

TEST_F(ServiceEnv, AQueueOfAServiceThatIsNotThereIsUnavailable) {
  // Only the path is formed and nothing creates the socket, so connecting fails with ENOENT, whose
  // message ends the expected failure text.
  const std::string socket = (dir_ / "cups.sock").string();
  server_.set(socket);
  lpt1_.set("Office_Laser");
  LinuxPrinterDevice device;
  PrinterChannel channel(device);
  // The channel opens its device at the first byte, so the fault comes from end_line and not from
  // constructing the channel.
  EXPECT_EQ(fault_of([&] { channel.end_line(); }), err::device_unavailable);
  EXPECT_FALSE(channel.printer_open());
  EXPECT_EQ(device.failure(),
            "printer \"Office_Laser\": " + socket + ": No such file or directory");
}

TEST_F(ServiceEnv, WithoutLpt1AndWithoutAServiceTheFirstParallelPrinterIsUsed) {
  // The expected text is that of a missing file, which a machine with this device could not give.
  if (::access("/dev/lp0", F_OK) == 0) GTEST_SKIP() << "this machine has /dev/lp0";
  server_.set((dir_ / "cups.sock").string());
  // With LPT1, LPDEST and PRINTER all unset and no service to ask for a default, /dev/lp0 is what
  // remains. The failure then names that path and not the socket.
  lpt1_.unset();
  LinuxPrinterDevice device;
  EXPECT_EQ(fault_of([&] { device.open(); }), err::device_unavailable);
  EXPECT_EQ(device.failure(), "printer /dev/lp0: No such file or directory");
}

// A socket that takes connections into its backlog and never answers.
class SilentService {
 public:
  // Binds and listens but does not accept. The kernel still completes a client's connect from the
  // backlog, so the client gets a connection and then waits for a reply that does not come.
  explicit SilentService(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd_, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly less, because the copy below takes size() + 1 bytes to include the terminating
    // null.
    EXPECT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Nothing takes connections off this queue, so those of both loop cases can pile up in it; the
    // backlog must have room for them.
    EXPECT_EQ(::listen(fd_, 16), 0);
  }
  // Closing leaves the socket's file behind in the fixture's directory, which outlives this local
  // object.
  ~SilentService() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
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
  // The two cases differ in how the failure text names the printer: a queue by its quoted name,
  // the default by a description, since the silent service never told which queue it is.
  for (const Case& c : {Case{"queue", "Office_Laser", "printer \"Office_Laser\": "},
                        Case{"default", nullptr, "printer (the print service's default): "}}) {
    if (c.lpt1 != nullptr) {
      lpt1_.set(c.lpt1);
    } else {
      lpt1_.unset();
    }
    // A short limit keeps the test quick, and a new device for each case carries no state over
    // from the last.
    LinuxPrinterDevice device(500ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fault_of([&] { device.open(); }), err::device_timeout) << c.name;
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the limit really ran out and that the fault was not an early
    // refusal. The upper one is loose so that a slow machine still passes.
    EXPECT_GE(waited, 500ms) << c.name;
    EXPECT_LT(waited, 20s) << c.name;
    EXPECT_EQ(device.failure(), c.failure + "no answer from the print service") << c.name;
  }
}

}  // namespace
}  // namespace talmoren
