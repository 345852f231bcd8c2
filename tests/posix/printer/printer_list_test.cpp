// The --printers report, without a print service and with the tests' own:
// where P prints, why, what to do when it cannot, and the status that says
// whether it would find anything to print to.
#include "posix/printer/printer_list.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "printer/device_helpers.hpp"
#include "printer/fake_print_service.hpp"

namespace talmoren {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

class PrintersReport : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.set(socket_);
    home_.set(dir_.path().string());
    root_.set(dir_.path().string());
    lpdest_.unset();
    printer_.unset();
  }
  // The report's first line: the service that is not there, and where.
  std::string no_service() const {
    return "Print service: " + socket_ +
           ": the print service is not running (No such file or directory)\n";
  }
  TempDir dir_;
  const std::string socket_ = (dir_ / "cups.sock").string();
  ScopedEnv server_{"CUPS_SERVER"};
  ScopedEnv home_{"HOME"};
  ScopedEnv root_{"CUPS_SERVERROOT"};
  ScopedEnv lpt1_{"LPT1"};
  ScopedEnv lpdest_{"LPDEST"};
  ScopedEnv printer_{"PRINTER"};
};

TEST_F(PrintersReport, APdfNeedsNoService) {
  lpt1_.set("report.pdf");
  int status = -1;
  EXPECT_EQ(printers_report(status),
            no_service() + "P prints to the PDF file report.pdf: LPT1 names it.\n");
  EXPECT_EQ(status, 0);
}

// With nothing to print to and no service, the way that needs neither is
// named.
TEST_F(PrintersReport, AQueueWithoutAServiceIsNothingToPrintTo) {
  lpt1_.set("Office_Laser");
  int status = -1;
  EXPECT_EQ(printers_report(status),
            no_service() +
                "P prints to the queue \"Office_Laser\": LPT1 names it; the print service has no "
                "such queue.\nWithout a printer, LPT1=report.pdf prints each report to a PDF "
                "file.\n");
  EXPECT_EQ(status, 1);
}

// A queue that is there but would refuse the page: said with what to do,
// and status 1; the server is named with its port.
TEST_F(PrintersReport, AQueueThatWouldRefuseThePageIsSaidWithWhatToDo) {
  struct Case {
    const char* name;
    std::vector<std::string> service;
    std::string state;
    std::string after;  // after "LPT1 names it"
    int status;
  };
  const Case cases[] = {
      {"idle", {"ok"}, "idle, accepting jobs", "", 0},
      {"stopped",
       {"ok", "--stopped", ""},
       "stopped, accepting jobs",
       "; it is stopped (cupsenable Office_Laser starts it)",
       1},
      {"not accepting",
       {"ok", "--not-accepting"},
       "idle, not accepting jobs",
       "; it is not accepting jobs (cupsaccept Office_Laser lets it take them)",
       1},
      {"both",
       {"ok", "--stopped", "", "--not-accepting"},
       "stopped, not accepting jobs",
       "; it is stopped (cupsenable Office_Laser starts it); it is not accepting jobs "
       "(cupsaccept Office_Laser lets it take them)",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir service_dir;
    testing::FakePrintService service(service_dir, c.service);
    const char* server = std::getenv("CUPS_SERVER");
    ASSERT_NE(server, nullptr);
    ASSERT_NE(std::string(server).find(':'), std::string::npos);
    lpt1_.set("Office_Laser");
    int status = -1;
    EXPECT_EQ(printers_report(status), "Destinations of the print service at " +
                                           std::string(server) + ":\n  * Office_Laser  " + c.state +
                                           ", the service's default\nP prints to the queue "
                                           "\"Office_Laser\": LPT1 names it" +
                                           c.after + ".\n");
    EXPECT_EQ(status, c.status);
  }
}

TEST_F(PrintersReport, AFileIsThereOrNot) {
  const std::string file = (dir_ / "report.prn").string();
  lpt1_.set(file);
  int status = -1;
  EXPECT_EQ(printers_report(status),
            no_service() + "P prints to " + file +
                ": LPT1 names it; it is not there.\nWithout a printer, LPT1=report.pdf prints "
                "each report to a PDF file.\n");
  EXPECT_EQ(status, 1);
  std::ofstream(file).put('\n');
  EXPECT_EQ(printers_report(status), no_service() + "P prints to " + file + ": LPT1 names it.\n");
  EXPECT_EQ(status, 0);
}

// Names from outside are shown as plain text.
TEST_F(PrintersReport, AQueueNameIsShownPlain) {
  lpt1_.set("Bad\x1b[2JName");
  int status = -1;
  const std::string report = printers_report(status);
  EXPECT_NE(report.find("\"Bad\\x1B[2JName\""), std::string::npos) << report;
  EXPECT_EQ(report.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace talmoren
