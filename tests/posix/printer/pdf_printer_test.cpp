// The PDF file printer: the text's place on the sheet, which paths name a
// PDF, and the file made only once a page is complete.
#include "posix/printer/pdf_printer.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "case_names.hpp"
#include "numbers/numeric.hpp"
#include "posix/printer/print_queue.hpp"
#include "printer/device_helpers.hpp"

namespace talmoren {
namespace {

namespace fs = std::filesystem;

struct SheetCase {
  const char* name;
  double width;
  double height;
  double least_font;  // the type is at least this large

  // gtest prints the case by its name, the same in every build (and in the
  // name of the test that CTest gives it), not by its object's bytes.
  friend void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }
};

const SheetCase sheet_cases[] = {
    {"Letter", 612, 792, 9.5},
    {"A4", 595.276, 841.89, 10},
    {"Legal", 612, 1008, 11},
    {"Executive", 522, 756, 9},
    {"A5 (small type)", 419.528, 595.276, 6.9},
};

class PdfLayoutTest : public ::testing::TestWithParam<SheetCase> {};

// All 66 lines of 80 columns inside the half-inch margins, the lines at
// least 1.15 times the type apart, the type no larger than 12 pt; and the
// same for the 67 to 69 lines of a report whose lines reach column 80.
TEST_P(PdfLayoutTest, TheReportFitsInsideTheMargins) {
  const SheetCase& c = GetParam();
  for (int lines = 66; lines <= 69; ++lines) {
    SCOPED_TRACE(::testing::Message() << lines << " lines");
    const PdfLayout l = pdf_layout(c.width, c.height, lines);
    const double eps = 1e-9;
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
    EXPECT_EQ(l.left, pdf_margin_pt);
    EXPECT_LE(l.left + 80 * 0.6 * l.font_size, c.width - pdf_margin_pt + eps);
    EXPECT_LE(l.first_baseline + 0.629 * l.font_size, c.height - pdf_margin_pt + eps);
    EXPECT_GE(l.first_baseline - (lines - 1) * l.leading - 0.157 * l.font_size,
              pdf_margin_pt - eps);
    EXPECT_GE(l.leading, 1.15 * l.font_size - eps);
    EXPECT_LE(l.font_size, pdf_largest_font_pt);
    EXPECT_GE(l.font_size, c.least_font * 66 / lines);
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, PdfLayoutTest, ::testing::ValuesIn(sheet_cases),
                         [](const ::testing::TestParamInfo<SheetCase>& sheet) {
                           return talmoren::testing::words_case_name(sheet.param.name);
                         });

// The height decides on Letter (720 pt for 65 gaps and one line's
// extent), the width on a short wide sheet, 12 pt on a tall one.
TEST(PdfLayout, TheTypeSize) {
  EXPECT_NEAR(pdf_layout(612, 792).font_size, 720 / (65 * 1.15 + 0.786), 1e-9);
  EXPECT_NEAR(pdf_layout(500, 1200).font_size, 428 / 48.0, 1e-9);
  EXPECT_EQ(pdf_layout(1000, 1400).font_size, 12);
  EXPECT_NEAR(pdf_layout(612, 792, 69).font_size, 720 / (68 * 1.15 + 0.786), 1e-9);
  EXPECT_EQ(pdf_layout(612, 792, 10).font_size, pdf_layout(612, 792).font_size)
      << "never larger than for 66 lines";
}

TEST(PdfPath, EndsInPdf) {
  EXPECT_TRUE(is_pdf_path("report.pdf"));
  EXPECT_TRUE(is_pdf_path("/tmp/Report.PDF"));
  EXPECT_TRUE(is_pdf_path("a/b.Pdf"));
  EXPECT_FALSE(is_pdf_path("report.prn"));
  EXPECT_FALSE(is_pdf_path("pdf"));
  EXPECT_FALSE(is_pdf_path(".pd"));
  EXPECT_FALSE(is_pdf_path("report.pdf.txt"));
  EXPECT_FALSE(is_pdf_path("Office_Laser"));
}

class PdfPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/talmoren-pdf-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
    ::setenv("PAPERSIZE", "a4", 1);
  }
  void TearDown() override {
    ::unsetenv("PAPERSIZE");
    fs::remove_all(dir);
  }
  std::size_t files_in_dir() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir;
};

TEST_F(PdfPrinterTest, APageMakesThePdfAndNothingElse) {
  const fs::path path = dir / "report.pdf";
  PdfPrinter printer;
  printer.open(path.string());
  for (const char ch : std::string("HELLO\r\n")) printer.write_byte(static_cast<std::uint8_t>(ch));
  EXPECT_FALSE(fs::exists(path)) << "no file before the page is complete";
  printer.end_page();
  printer.close();
  EXPECT_EQ(contents(path).substr(0, 5), "%PDF-");
  EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(PdfPrinterTest, AnUnfinishedPageLeavesTheOldFile) {
  const fs::path path = dir / "report.pdf";
  std::ofstream(path) << "old";
  {
    PdfPrinter printer;
    printer.open(path.string());
    printer.write_byte('A');
    printer.close();
  }
  EXPECT_EQ(contents(path), "old");
  EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(PdfPrinterTest, AMissingFolderIsDeviceUnavailableInTheSystemsWords) {
  PdfPrinter printer;
  try {
    printer.open((dir / "missing" / "report.pdf").string());
    FAIL() << "opened";
  } catch (const PrinterFailure& f) {
    EXPECT_EQ(f.error_number, err::device_unavailable);
    EXPECT_EQ(f.reason, "No such file or directory");
  }
  EXPECT_EQ(files_in_dir(), 0u);
}

// The path is a folder: the page cannot take its name, and the new file
// goes again.
TEST_F(PdfPrinterTest, APageThatCannotTakeThePathLeavesNoFile) {
  const fs::path path = dir / "taken.pdf";
  fs::create_directory(path);
  fs::create_directory(path / "inside");
  PdfPrinter printer;
  printer.open(path.string());
  printer.write_byte('A');
  EXPECT_THROW(printer.end_page(), PrinterFailure);
  printer.close();
  EXPECT_EQ(files_in_dir(), 1u);
  EXPECT_TRUE(fs::is_directory(path / "inside"));
}

TEST_F(PdfPrinterTest, AnUnknownPaperIsSaid) {
  ::setenv("PAPERSIZE", "no-such-paper", 1);
  PdfPrinter printer;
  try {
    printer.open((dir / "report.pdf").string());
    FAIL() << "opened";
  } catch (const PrinterFailure& f) {
    EXPECT_EQ(f.error_number, err::device_unavailable);
    EXPECT_EQ(f.reason, "unknown paper size \"no-such-paper\"");
  }
  EXPECT_EQ(files_in_dir(), 0u);
}

// A symbolic link to the PDF is written through: the new file is made
// beside the link's target and takes the target's name; the link stays,
// and a link to a link is followed to the end.
TEST_F(PdfPrinterTest, ASymbolicLinkIsWrittenThrough) {
  fs::create_directory(dir / "kept");
  std::ofstream(dir / "kept" / "tower.pdf") << "the old report";
  fs::create_symlink("kept/tower.pdf", dir / "link.pdf");
  fs::create_symlink(dir / "link.pdf", dir / "link2.pdf");
  PdfPrinter printer;
  printer.open((dir / "link2.pdf").string());
  for (const char ch : std::string("HELLO\r\n")) printer.write_byte(static_cast<std::uint8_t>(ch));
  printer.end_page();
  printer.close();
  EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
  EXPECT_TRUE(fs::is_symlink(dir / "link2.pdf"));
  EXPECT_EQ(fs::read_symlink(dir / "link.pdf"), "kept/tower.pdf");
  EXPECT_EQ(contents(dir / "kept" / "tower.pdf").substr(0, 5), "%PDF-");
  EXPECT_EQ(files_in_dir(), 3u) << "nothing beside the links";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "kept"), {}), 1) << "nor the target";
}

// A link whose target is not there yet: the target is made.
TEST_F(PdfPrinterTest, ALinkToNothingMakesItsTarget) {
  fs::create_directory(dir / "kept");
  fs::create_symlink("kept/new.pdf", dir / "link.pdf");
  PdfPrinter printer;
  printer.open((dir / "link.pdf").string());
  printer.write_byte('A');
  printer.end_page();
  printer.close();
  EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
  EXPECT_EQ(contents(dir / "kept" / "new.pdf").substr(0, 5), "%PDF-");
}

// A name too long for the file system is what it is for every file
// printer: the device is unavailable, in the system's words; and a name
// that just fits is printed to, whatever the new file beside it is called.
TEST_F(PdfPrinterTest, ANameTooLongIsUnavailableAndOneThatFitsIsPrinted) {
  PdfPrinter printer;
  try {
    printer.open((dir / (std::string(300, 'n') + ".pdf")).string());
    FAIL() << "opened";
  } catch (const PrinterFailure& f) {
    EXPECT_EQ(f.error_number, err::device_unavailable);
    EXPECT_EQ(f.reason, "File name too long");
  }
  const fs::path longest = dir / (std::string(251, 'n') + ".pdf");
  printer.open(longest.string());
  printer.write_byte('A');
  printer.end_page();
  printer.close();
  EXPECT_EQ(contents(longest).substr(0, 5), "%PDF-");
  EXPECT_EQ(files_in_dir(), 1u);
}

// With neither PAPERSIZE nor a paper file, the locale's paper: Letter in
// the United States (a locale made for the test in a folder of its own),
// A4 in the C locale.
TEST(UserPaper, FromTheLocale) {
  testing::TempDir locales;
  const std::string made = (locales / "en_US.UTF-8").string();
  // The locale files are read in this machine's byte order, which is not
  // the order of the localedef that makes them under an emulator (s390x).
  const std::string order =
      std::endian::native == std::endian::big ? "--big-endian " : "--little-endian ";
  const std::string command =
      "localedef " + order + "-i en_US -f UTF-8 " + made + " >/dev/null 2>&1";
  (void)std::system(command.c_str());
  ASSERT_TRUE(fs::exists(made + "/LC_PAPER")) << "localedef made no locale (the locales package)";
  testing::ScopedEnv papersize("PAPERSIZE");
  testing::ScopedEnv paperconf("PAPERCONF");
  testing::ScopedEnv all("LC_ALL");
  testing::ScopedEnv paper("LC_PAPER");
  testing::ScopedEnv locpath("LOCPATH");
  papersize.unset();
  all.unset();
  paperconf.set((locales / "no-papersize").string());
  locpath.set(locales.path().string());
  struct Case {
    const char* locale;
    const char* name;
    double width;
    double height;
  };
  for (const Case& c :
       {Case{"en_US.UTF-8", "letter", 612, 792}, Case{"C", "a4", 595.276, 841.89}}) {
    paper.set(c.locale);
    const PaperSize found = user_paper();
    // libpaper 1 names the sizes in lower case ("letter"), libpaper 2 as
    // its list of sizes has them ("Letter"): the size is the same one.
    std::string name = found.name;
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(name, c.name) << c.locale;
    EXPECT_NEAR(found.width, c.width, 0.01) << c.locale;
    EXPECT_NEAR(found.height, c.height, 0.01) << c.locale;
  }
}

TEST(UserPaper, FromPapersize) {
  ::setenv("PAPERSIZE", "letter", 1);
  PaperSize letter = user_paper();
  EXPECT_EQ(letter.name, "letter");
  EXPECT_EQ(letter.width, 612);
  EXPECT_EQ(letter.height, 792);
  ::setenv("PAPERSIZE", "a4", 1);
  PaperSize a4 = user_paper();
  EXPECT_EQ(a4.name, "a4");
  EXPECT_NEAR(a4.width, 595.276, 0.01);
  EXPECT_NEAR(a4.height, 841.89, 0.01);
  ::unsetenv("PAPERSIZE");
}

}  // namespace
}  // namespace talmoren
