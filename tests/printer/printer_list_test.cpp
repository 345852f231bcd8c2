// The --printers report without a print service: where P prints, why, and
// the status that says whether it would find anything to print to.
#include "printer/printer_list.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "printer/device_helpers.hpp"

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

TEST_F(PrintersReport, AQueueWithoutAServiceIsNothingToPrintTo) {
  lpt1_.set("Office_Laser");
  int status = -1;
  EXPECT_EQ(printers_report(status),
            no_service() +
                "P prints to the queue \"Office_Laser\": LPT1 names it; the print service has no "
                "such queue.\n");
  EXPECT_EQ(status, 1);
}

TEST_F(PrintersReport, AFileIsThereOrNot) {
  const std::string file = (dir_ / "report.prn").string();
  lpt1_.set(file);
  int status = -1;
  EXPECT_EQ(printers_report(status),
            no_service() + "P prints to " + file + ": LPT1 names it; it is not there.\n");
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
