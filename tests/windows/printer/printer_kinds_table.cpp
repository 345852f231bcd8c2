// Every Windows kind of printer through the one interface, PrinterDevice,
// with the same table of cases: a page from open to close, a target that is
// not there, a failure at a byte and at the page's end, a page cut off by
// the close, and an opening again after a close (a second close doing
// nothing). The kinds: a file, a device (a port of the wine prefix that is
// a link to a file of the test's), a PDF file, and a printer of the spooler
// whose page goes as its bytes (RAW) or drawn, to the tests' print service.
// Run by wine_kinds_test.sh, which makes the ports and the service and names
// its folder in TALMOREN_KINDS_DIR.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "numbers/numeric.hpp"
#include "printer/printer_failure.hpp"
#include "windows/printer/device_printer.hpp"
#include "windows/printer/file_printer.hpp"
#include "windows/printer/pdf_printer.hpp"
#include "windows/printer/spooler_printer.hpp"
#include "windows/printer/windows_printer.hpp"

#ifndef TALMOREN_TEST_TIME_SCALE_DEFAULT
#define TALMOREN_TEST_TIME_SCALE_DEFAULT 1
#endif

namespace talmoren {
namespace {

namespace fs = std::filesystem;

// The script's folder, as wine names it (the Unix path on drive Z:).
fs::path kinds_dir() {
  const char* dir = std::getenv("TALMOREN_KINDS_DIR");
  std::string path = dir != nullptr ? dir : "";
  for (char& ch : path) ch = ch == '/' ? '\\' : ch;
  return fs::path("Z:" + path);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The number of times `what` occurs in `text`.
int count_of(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The printer of a case: its kind's own type behind the one interface.
using Make = std::function<std::unique_ptr<PrinterDevice>(const fs::path&)>;

struct Kind {
  const char* name;
  // The printer of a target that is there, and of one that is not.
  Make make;
  Make make_missing;
  // What reached the paper: the bytes, or for a PDF or a drawn page the
  // sheets made ("1 sheet"); "" for nothing.
  std::function<std::string(const fs::path&)> printed;
  // What a whole page of "HELLO\r\n" and a page cut off after "HEL" put
  // on the paper.
  const char* page;
  const char* cut_off;
  // The printer whose byte fails, and whose page's end fails, with the
  // error number each raises; nullptr where the kind cannot fail there.
  Make make_failing_byte;
  std::uint8_t failing_byte = 0;
  Make make_failing_end;
  std::uint8_t failing_end = 0;
};

void PrintTo(const Kind& kind, std::ostream* os) {
  *os << kind.name;
}

// The file kind reads its path from LPT1 at each opening.
void set_lpt1(const fs::path& path) {
  ASSERT_EQ(::_putenv_s("LPT1", path.string().c_str()), 0);
}

std::unique_ptr<PrinterDevice> file_printer(const fs::path& path) {
  set_lpt1(path);
  return std::make_unique<WindowsFilePrinter>();
}

std::unique_ptr<PrinterDevice> device_printer(const wchar_t* name) {
  auto printer = std::make_unique<WindowsDevicePrinter>();
  printer->choose(name);
  return printer;
}

std::unique_ptr<PrinterDevice> pdf_printer(const fs::path& path) {
  auto printer = std::make_unique<WindowsPdfPrinter>();
  printer->choose(path.wstring());
  return printer;
}

std::unique_ptr<PrinterDevice> spooler_printer(const wchar_t* name) {
  auto printer = std::make_unique<WindowsSpoolerPrinter>();
  printer->choose(name);
  return printer;
}

// The sheets of a PDF: its page objects (not the tree of pages).
std::string pdf_sheets(const fs::path& dir) {
  const std::string pdf = read_file(dir / "report.pdf");
  if (pdf.empty()) return "";
  if (pdf.rfind("%PDF-", 0) != 0) return "not a PDF";
  return std::to_string(count_of(pdf, "/Type /Page") - count_of(pdf, "/Type /Pages")) + " sheet";
}

// What the print service received for the jobs asked of it: it writes a
// document whole before it answers, so each job it was asked for is
// waited for (generously) until its document is there.
std::string service_document() {
  const fs::path log = kinds_dir() / "service.log";
  const auto limit = std::chrono::steady_clock::now() +
                     std::chrono::seconds(30 * TALMOREN_TEST_TIME_SCALE_DEFAULT);
  for (;;) {
    const std::string lines = read_file(log);
    if (count_of(lines, "\ndocument ") + (lines.rfind("document ", 0) == 0 ? 1 : 0) >=
            count_of(lines, "Create-Job") ||
        std::chrono::steady_clock::now() > limit) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return read_file(log.string() + ".doc");
}

std::string drawn_sheets(const fs::path&) {
  const std::string document = service_document();
  if (document.empty()) return "";
  if (document.rfind("%!PS-Adobe", 0) != 0) return "not PostScript";
  return std::to_string(count_of(document, "\n%%Page:")) + " sheet";
}

const Kind kinds[] = {
    {"File",
     [](const fs::path& dir) {
       write_file(dir / "report.prn", "");
       return file_printer(dir / "report.prn");
     },
     [](const fs::path& dir) { return file_printer(dir / "missing.prn"); },
     [](const fs::path& dir) { return read_file(dir / "report.prn"); }, "HELLO\r\n", "HEL",
     // A file's byte fails on a full disk only, which the test cannot make
     // (wine does not hold a write back at another handle's lock either);
     // it ends no page.
     nullptr, 0, nullptr, 0},
    {"Device", [](const fs::path&) { return device_printer(L"LPT7"); },
     [](const fs::path&) { return device_printer(L"LPT8"); },
     [](const fs::path&) { return read_file(kinds_dir() / "port.out"); }, "HELLO\r\n", "HEL",
     [](const fs::path&) { return device_printer(L"LPT9"); }, err::out_of_paper, nullptr, 0},
    {"Pdf", [](const fs::path& dir) { return pdf_printer(dir / "report.pdf"); },
     [](const fs::path& dir) { return pdf_printer(dir / "missing" / "report.pdf"); }, pdf_sheets,
     "1 sheet", "", nullptr, 0,
     // The path is a folder: the page cannot take its name.
     [](const fs::path& dir) {
       fs::create_directory(dir / "report.pdf");
       return pdf_printer(dir / "report.pdf");
     },
     err::permission_denied},
    {"SpoolerRaw", [](const fs::path&) { return spooler_printer(L"Text_Printer"); },
     [](const fs::path&) { return spooler_printer(L"Nowhere"); },
     [](const fs::path&) { return service_document(); }, "HELLO\r\n", "HEL", nullptr, 0,
     [](const fs::path&) { return spooler_printer(L"Refusing_Text"); }, err::device_unavailable},
    {"SpoolerDrawn", [](const fs::path&) { return spooler_printer(L"Office_Laser"); },
     [](const fs::path&) { return spooler_printer(L"Nowhere"); }, drawn_sheets, "1 sheet",
     "1 sheet", nullptr, 0, [](const fs::path&) { return spooler_printer(L"Refusing_Laser"); },
     err::device_unavailable},
};

// A case's folder, an empty port and a service that has received nothing.
class KindsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(kinds_dir())) << "run by wine_kinds_test.sh";
    ASSERT_EQ(::_putenv_s("PAPERSIZE", "a4"), 0);
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& ch : name) ch = ch == '/' ? '_' : ch;
    dir_ = kinds_dir() / "cases" / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write_file(kinds_dir() / "port.out", "");
    write_file(kinds_dir() / "service.log", "");
    fs::remove(kinds_dir() / "service.log.doc");
  }
  // The error number that `call` raises as a PrinterFailure, which every
  // kind throws and which is a Fault; the reason must say something.
  template <typename Call>
  std::optional<std::uint8_t> failure_of(Call&& call) {
    try {
      call();
    } catch (const PrinterFailure& f) {
      EXPECT_NE(f.reason.find(": "), std::string::npos) << f.reason;
      EXPECT_GT(f.reason.size(), f.reason.find(": ") + 2) << f.reason;
      const Fault& fault = f;
      return fault.error_number;
    }
    return std::nullopt;
  }
  static void send(PrinterDevice& printer, const std::string& bytes) {
    for (const char ch : bytes) printer.write_byte(static_cast<std::uint8_t>(ch));
  }
  fs::path dir_;
};

class WindowsPrinterKinds : public KindsFolder, public ::testing::WithParamInterface<Kind> {};

TEST_P(WindowsPrinterKinds, APageFromOpenToClose) {
  const auto printer = GetParam().make(dir_);
  EXPECT_EQ(failure_of([&] {
              printer->open();
              send(*printer, "HELLO\r\n");
              printer->end_page();
            }),
            std::nullopt);
  printer->close();
  EXPECT_EQ(GetParam().printed(dir_), GetParam().page);
}

// A target that is not there fails at the opening, 68 for every kind, and
// a byte sent then is refused the same way.
TEST_P(WindowsPrinterKinds, ATargetThatIsNotThereIsUnavailable) {
  const auto printer = GetParam().make_missing(dir_);
  EXPECT_EQ(failure_of([&] { printer->open(); }), err::device_unavailable);
  EXPECT_EQ(failure_of([&] { send(*printer, "H"); }), err::device_unavailable);
  printer->close();
  EXPECT_EQ(GetParam().printed(dir_), "");
}

TEST_P(WindowsPrinterKinds, AFailureAtAByteOrAtThePagesEnd) {
  const Kind& kind = GetParam();
  if (kind.make_failing_byte) {
    const auto printer = kind.make_failing_byte(dir_);
    printer->open();
    EXPECT_EQ(failure_of([&] { send(*printer, "H"); }), kind.failing_byte);
    printer->close();
  }
  if (kind.make_failing_end) {
    const auto printer = kind.make_failing_end(dir_);
    printer->open();
    send(*printer, "HELLO\r\n");
    EXPECT_EQ(failure_of([&] { printer->end_page(); }), kind.failing_end);
    printer->close();
  }
  if (!kind.make_failing_byte && !kind.make_failing_end) {
    GTEST_SKIP() << kind.name << " fails only where the test cannot put it";
  }
}

// Closed in the middle of a page: a device, a file or a text printer keeps
// what it got, a drawn page is drawn as far as it came, and a PDF is not
// made.
TEST_P(WindowsPrinterKinds, APageCutOffByTheClose) {
  const auto printer = GetParam().make(dir_);
  printer->open();
  send(*printer, "HEL");
  printer->close();
  EXPECT_EQ(GetParam().printed(dir_), GetParam().cut_off);
}

TEST_P(WindowsPrinterKinds, OpenedAgainAfterAClose) {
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
  EXPECT_EQ(GetParam().printed(dir_), GetParam().page);
}

// The program's printer chooses its kind from LPT1 at each opening: a page
// through it reaches the kind's paper, and unset it is the default printer
// (drawn); an opening after another chooses again.
TEST_F(KindsFolder, LptChoosesTheKindAtEachOpening) {
  struct Choice {
    std::string lpt1;  // "" for unset
    std::function<std::string()> printed;
    std::string page;
  };
  write_file(dir_ / "report.prn", "");
  const Choice choices[] = {
      {(dir_ / "report.prn").string(), [&] { return read_file(dir_ / "report.prn"); }, "HELLO\r\n"},
      {"lpt7:", [] { return read_file(kinds_dir() / "port.out"); }, "HELLO\r\n"},
      {(dir_ / "report.pdf").string(), [&] { return pdf_sheets(dir_); }, "1 sheet"},
      {"Text_Printer", [] { return service_document(); }, "HELLO\r\n"},
      {"", [] { return drawn_sheets({}); }, "1 sheet"},
  };
  WindowsPrinter printer;
  for (const Choice& choice : choices) {
    SCOPED_TRACE("LPT1=" + choice.lpt1);
    write_file(kinds_dir() / "service.log", "");
    fs::remove(kinds_dir() / "service.log.doc");
    ASSERT_EQ(::_putenv_s("LPT1", choice.lpt1.c_str()), 0);
    EXPECT_EQ(failure_of([&] {
                printer.open();
                send(printer, "HELLO\r\n");
                printer.end_page();
              }),
              std::nullopt);
    printer.close();
    EXPECT_EQ(choice.printed(), choice.page);
  }
  ASSERT_EQ(::_putenv_s("LPT1", "Nowhere"), 0);
  EXPECT_EQ(failure_of([&] { printer.open(); }), err::device_unavailable);
  EXPECT_EQ(printer.failure(), "printer Nowhere: Invalid printer name");
  printer.close();
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowsPrinterKinds, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<Kind>& kind) {
                           return std::string(kind.param.name);
                         });

}  // namespace
}  // namespace talmoren
