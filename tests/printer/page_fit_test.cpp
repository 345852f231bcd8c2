// The job options that fit the 66-line report to one sheet, from the sheet
// and the printable area a destination reports.
#include "printer/page_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include "case_names.hpp"

namespace talmoren {
namespace {

struct FitCase {
  const char* name;
  MediaArea media;
  // lpi, cpi, page-left, page-right, page-top, page-bottom
  const char* want[6];

  // gtest prints the case by its name, the same in every build (and in the
  // name of the test that CTest gives it), not by its object's bytes.
  friend void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }
};

// Sizes and margins in hundredths of a millimetre, as a service reports a
// printer description's page sizes (a quarter inch at the sides, half an
// inch at the top and the bottom for the generic PDF printer).
const FitCase fit_cases[] = {
    {"Letter", {21590, 27940, 635, 635, 1270, 1270}, {"6.61", "10", "18", "18", "36", "36"}},
    {"A4", {20990, 29704, 635, 635, 1270, 1270}, {"6.18", "10.31", "18", "18", "36", "36"}},
    {"Legal", {21590, 35560, 635, 635, 1270, 1270}, {"6", "10", "18", "18", "36", "36"}},
    {"A5", {14800, 21000, 635, 635, 1270, 1270}, {"9.09", "15", "18", "18", "36", "36"}},
    // A borderless sheet still keeps a quarter inch all round.
    {"A4 borderless", {20990, 29704, 0, 0, 0, 0}, {"6", "10.31", "18", "18", "18", "18"}},
    // A margin of 10 mm is 28.35 points: the text stays inside it.
    {"Letter 10 mm",
     {21590, 27940, 1000, 1000, 1000, 1000},
     {"6.48", "10.4", "29", "29", "29", "29"}},
};

class PageFitTest : public ::testing::TestWithParam<FitCase> {};

// The options for `lines` lines on the case's sheet fit them, and no less.
void expect_fit(const FitCase& c, int lines);

TEST_P(PageFitTest, OptionsForTheSheet) {
  const FitCase& c = GetParam();
  const auto options = page_fit_options(c.media, report_lines);
  const char* const names[6] = {"lpi", "cpi", "page-left", "page-right", "page-top", "page-bottom"};
  ASSERT_EQ(options.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(options[i].first, names[i]);
    EXPECT_EQ(options[i].second, c.want[i]) << names[i];
  }
}

// Every line and column fits in the printable area at the rates chosen, in
// the filter's own arithmetic; a hundredth less would lose one, unless the
// rate is the usual one. The same for the 66 to 69 lines a report has (one
// more for each line that reaches column 80).
TEST_P(PageFitTest, TheReportFitsAndNoSmallerRateWould) {
  for (int lines = report_lines; lines <= report_lines + 3; ++lines) {
    SCOPED_TRACE(::testing::Message() << lines << " lines");
    expect_fit(GetParam(), lines);
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, PageFitTest, ::testing::ValuesIn(fit_cases),
                         [](const ::testing::TestParamInfo<FitCase>& sheet) {
                           return talmoren::testing::words_case_name(sheet.param.name);
                         });

// A page of more lines asks for more lines per inch: on Letter's 720 points
// of text, 6.7 lines per inch in single precision are 66.99999 lines, so 67
// take 6.71, and 69 take 6.9; Legal's 936 points hold 69 at 6 and 100 at
// 7.7.
TEST(PageFitLines, MoreLinesMoreLinesPerInch) {
  const MediaArea letter{21590, 27940, 635, 635, 1270, 1270};
  const MediaArea legal{21590, 35560, 635, 635, 1270, 1270};
  EXPECT_EQ(page_fit_options(letter, 67).at(0).second, "6.71");
  EXPECT_EQ(page_fit_options(letter, 69).at(0).second, "6.9");
  EXPECT_EQ(page_fit_options(letter, 10).at(0).second, "6.61") << "never fewer than 66 lines";
  EXPECT_EQ(page_fit_options(legal, 69).at(0).second, "6");
  EXPECT_EQ(page_fit_options(legal, 100).at(0).second, "7.7");
}

// The lines of a page are its line feeds, and a last line without one.
TEST(PageFitLines, LinesOfAPage) {
  EXPECT_EQ(page_line_count(""), 0);
  EXPECT_EQ(page_line_count("\r\n"), 1);
  EXPECT_EQ(page_line_count("A\r\nB"), 2);
  EXPECT_EQ(page_line_count(std::string(80, 'X') + "\r\n\r\n"), 2);
}

void expect_fit(const FitCase& c, int lines) {
  std::map<std::string, std::string> option;
  for (const auto& [name, value] : page_fit_options(c.media, lines)) option[name] = value;
  // The filter's page is the printer description's, in whole points.
  const auto points = [](int hundredths_mm) { return std::round(hundredths_mm * 72.0 / 2540.0); };
  const double height = points(c.media.length) - std::atof(option["page-top"].c_str()) -
                        std::atof(option["page-bottom"].c_str());
  const double width = points(c.media.width) - std::atof(option["page-left"].c_str()) -
                       std::atof(option["page-right"].c_str());
  EXPECT_GE(filter_cells(height, option["lpi"]), lines);
  EXPECT_GE(filter_cells(width, option["cpi"]), report_columns);
  const auto less = [](const std::string& rate) {
    return std::to_string(std::atof(rate.c_str()) - 0.01);
  };
  if (option["lpi"] != "6") {
    EXPECT_LT(filter_cells(height, less(option["lpi"])), lines);
  }
  if (option["cpi"] != "10") {
    EXPECT_LT(filter_cells(width, less(option["cpi"])), report_columns);
  }
  for (const char* margin : {"page-left", "page-right", "page-top", "page-bottom"}) {
    EXPECT_GE(std::atoi(option[margin].c_str()), least_margin_pt) << margin;
  }
}

// A destination that reports no sheet (a raw queue, continuous forms) gets
// no option: the printer receives the report's bytes as they are.
TEST(PageFitNoSheet, NoOptions) {
  EXPECT_TRUE(page_fit_options(MediaArea{}, report_lines).empty());
  EXPECT_TRUE(page_fit_options(MediaArea{0, 27940, 635, 635, 1270, 1270}, 67).empty());
  EXPECT_TRUE(page_fit_options(MediaArea{21590, 0, 635, 635, 1270, 1270}, 69).empty());
}

// The filter's arithmetic is single precision: 6.6 lines per inch on ten
// inches is 65 lines there, not 66.
TEST(PageFitFilterCells, SinglePrecisionTruncates) {
  EXPECT_EQ(filter_cells(720, "6.6"), 65);
  EXPECT_EQ(filter_cells(720, "6.61"), 66);
  EXPECT_EQ(filter_cells(576, "10"), 80);
}

}  // namespace
}  // namespace talmoren
