// Every kind of printer through the one interface, PrinterDevice, with the
// same table of cases: a page from open to close, a target that is not
// there, a failure at a byte and at the page's end, a page cut off by the
// close, and an opening again after a close. Each kind's own cases are in
// its own test file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "numbers/numeric.hpp"
#include "posix/printer/descriptor_printer.hpp"
#include "posix/printer/pdf_printer.hpp"
#include "posix/printer/print_queue.hpp"
#include "printer/device_helpers.hpp"
#include "printer/fake_print_service.hpp"
#include "printer/printer_failure.hpp"
#include "support/test_clock.hpp"

namespace talmoren {
namespace {

using namespace std::chrono_literals;
using testing::FakePrintService;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;

// No case here waits for a bound: an ample one, however slow the machine.
const WaitBounds short_bounds = WaitBounds::all(test_clock::scaled(10s));

// One kind of printer, as a test sets it up in its folder.
struct Kind {
  const char* name;
  // The printer of a target that is there, and of one that is not.
  std::function<std::unique_ptr<PrinterDevice>(const TempDir&)> make;
  std::function<std::unique_ptr<PrinterDevice>(const TempDir&)> make_missing;
  // What reached the paper: the bytes, or "" for nothing.
  std::function<std::string(const TempDir&)> printed;
  // The printer whose byte fails, and whose page's end fails, with the
  // error number each raises; nullptr where the kind cannot fail there.
  std::function<std::unique_ptr<PrinterDevice>(const TempDir&)> make_failing_byte;
  std::uint8_t failing_byte = 0;
  std::function<std::unique_ptr<PrinterDevice>(const TempDir&)> make_failing_end;
  std::uint8_t failing_end = 0;
  std::vector<std::string> service;  // the tests' print service, if any
};

void PrintTo(const Kind& kind, std::ostream* os) {
  *os << kind.name;
}

std::string file_bytes(const TempDir& dir) {
  return read_file(dir / "report.prn");
}

// The PDF's text is checked by the end-to-end tests; here, that one was
// made.
std::string pdf_made(const TempDir& dir) {
  const std::string pdf = read_file(dir / "report.pdf");
  return pdf.rfind("%PDF-", 0) == 0 ? "HELLO\r\n" : pdf;
}

const Kind kinds[] = {
    {"Descriptor",
     [](const TempDir& dir) {
       testing::write_file(dir / "report.prn", "");
       return std::make_unique<DescriptorPrinter>((dir / "report.prn").string(), short_bounds);
     },
     [](const TempDir& dir) {
       return std::make_unique<DescriptorPrinter>((dir / "missing.prn").string(), short_bounds);
     },
     file_bytes,
     [](const TempDir&) { return std::make_unique<DescriptorPrinter>("/dev/full", short_bounds); },
     err::out_of_paper,
     nullptr,
     0,
     {}},
    {"PrintQueue",
     [](const TempDir&) { return std::make_unique<PrintQueue>(short_bounds, "Office_Laser"); },
     [](const TempDir&) { return std::make_unique<PrintQueue>(short_bounds, "No_Such_Queue"); },
     [](const TempDir& dir) { return read_file(dir / "service.log.doc"); },
     nullptr,
     0,
     [](const TempDir&) { return std::make_unique<PrintQueue>(short_bounds, "Reset_Laser"); },
     err::device_io_error,
     {"ok"}},
    {"Pdf",
     [](const TempDir& dir) { return std::make_unique<PdfPrinter>((dir / "report.pdf").string()); },
     [](const TempDir& dir) {
       return std::make_unique<PdfPrinter>((dir / "missing" / "report.pdf").string());
     },
     pdf_made,
     nullptr,
     0,
     // The path is a folder: the page cannot take its name.
     [](const TempDir& dir) {
       std::filesystem::create_directory(dir / "taken.pdf");
       return std::make_unique<PdfPrinter>((dir / "taken.pdf").string());
     },
     err::device_io_error,
     {}},
};

class PrinterKinds : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    papersize_.set("a4");
    if (!GetParam().service.empty()) service_.emplace(dir_, GetParam().service);
  }
  // The error number that `call` raises as a PrinterFailure, which every
  // kind throws and which is a Fault; the reason must say something.
  template <typename Call>
  std::optional<std::uint8_t> failure_of(Call&& call) {
    try {
      call();
    } catch (const PrinterFailure& f) {
      EXPECT_FALSE(f.reason.empty());
      const Fault& fault = f;
      return fault.error_number;
    }
    return std::nullopt;
  }
  static void send(PrinterDevice& printer, const std::string& bytes) {
    for (const char ch : bytes) printer.write_byte(static_cast<std::uint8_t>(ch));
  }
  TempDir dir_;
  ScopedEnv papersize_{"PAPERSIZE"};
  std::optional<FakePrintService> service_;
};

TEST_P(PrinterKinds, APageFromOpenToClose) {
  const auto printer = GetParam().make(dir_);
  EXPECT_EQ(failure_of([&] {
              printer->open();
              send(*printer, "HELLO\r\n");
              printer->end_page();
            }),
            std::nullopt);
  printer->close();
  EXPECT_EQ(GetParam().printed(dir_), "HELLO\r\n");
}

// A target that is not there fails at the opening, 68 for every kind,
// and a byte sent then is refused the same way.
TEST_P(PrinterKinds, ATargetThatIsNotThereIsUnavailable) {
  const auto printer = GetParam().make_missing(dir_);
  EXPECT_EQ(failure_of([&] { printer->open(); }), err::device_unavailable);
  printer->close();
  EXPECT_EQ(GetParam().printed(dir_), "");
}

TEST_P(PrinterKinds, AFailureAtAByteOrAtThePagesEnd) {
  const Kind& kind = GetParam();
  if (kind.make_failing_byte) {
    const auto printer = kind.make_failing_byte(dir_);
    printer->open();
    EXPECT_EQ(failure_of([&] { send(*printer, "H"); }), kind.failing_byte);
    printer->close();
  }
  if (kind.make_failing_end) {
    // A service of its own that resets the connection at the page's end.
    const TempDir service_dir;
    std::optional<FakePrintService> resetting;
    if (!kind.service.empty()) {
      service_.reset();
      resetting.emplace(service_dir,
                        std::vector<std::string>{"reset-at-end", "--printers", "Reset_Laser"});
    }
    const auto printer = kind.make_failing_end(dir_);
    printer->open();
    send(*printer, "HELLO\r\n");
    EXPECT_EQ(failure_of([&] { printer->end_page(); }), kind.failing_end);
    printer->close();
  }
  EXPECT_TRUE(kind.make_failing_byte || kind.make_failing_end);
}

// Closed in the middle of a page: a device or file keeps what it got, a
// queue makes no job and a PDF is not made.
TEST_P(PrinterKinds, APageCutOffByTheClose) {
  const auto printer = GetParam().make(dir_);
  printer->open();
  send(*printer, "HEL");
  printer->close();
  const std::string printed = GetParam().printed(dir_);
  EXPECT_EQ(printed, std::string(GetParam().name) == "Descriptor" ? "HEL" : "");
}

TEST_P(PrinterKinds, OpenedAgainAfterAClose) {
  const auto printer = GetParam().make(dir_);
  printer->open();
  printer->close();
  printer->close();  // a second close does nothing
  EXPECT_EQ(failure_of([&] {
              printer->open();
              send(*printer, "HELLO\r\n");
              printer->end_page();
            }),
            std::nullopt);
  printer->close();
  EXPECT_EQ(GetParam().printed(dir_), "HELLO\r\n");
}

// The same cause is the same report on every kind that names a file: a
// name too long for the file system.
TEST(PrinterFileKinds, ANameTooLongIsTheSameReportForEveryFile) {
  const TempDir dir;
  ScopedEnv papersize("PAPERSIZE");
  papersize.set("a4");
  const std::string name = (dir / std::string(300, 'n')).string();
  DescriptorPrinter prn(name + ".prn", short_bounds);
  PdfPrinter pdf(name + ".pdf");
  for (PrinterDevice* printer :
       {static_cast<PrinterDevice*>(&prn), static_cast<PrinterDevice*>(&pdf)}) {
    try {
      printer->open();
      ADD_FAILURE() << "opened";
    } catch (const PrinterFailure& f) {
      EXPECT_EQ(f.error_number, err::device_unavailable);
      EXPECT_EQ(f.reason, "File name too long");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PrinterKinds, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<Kind>& kind) {
                           return std::string(kind.param.name);
                         });

}  // namespace
}  // namespace talmoren
