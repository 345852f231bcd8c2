// The printed report: the 66-line page byte for byte on a recording printer
// device, faults in the middle of the page, and the after-report menu.
#include "calc/report.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "calc/cycle_fixture.hpp"
#include "support/memory_console.hpp"

namespace talmoren {
namespace {

struct Outcome {
  bool returned = false;
  std::optional<int> exit_status;
  std::optional<std::uint8_t> fault;
  bool keys_ran_out = false;
};

// One program's worth of console, printer channel and runtime, with the
// report run on its own.
struct Rig : testing::ProgramFixture {
  Outcome print(const TowerCase& tower) {
    Outcome o;
    try {
      print_report(system, tower);
      o.returned = true;
    } catch (const ProgramExit& e) {
      o.exit_status = e.status;
    } catch (const Fault& f) {
      o.fault = f.error_number;
    } catch (const KeyScriptExhausted&) {
      o.keys_ran_out = true;
    }
    return o;
  }
};

class ReportTest : public ::testing::Test, protected Rig {};

// The worked cycle: wind 80, tower area 4, not tubular, antenna area 10,
// height 50, rise 5, guy point 40; the figures as computed, unrounded.
TowerCase worked_case() {
  TowerCase t;
  t.wind_speed = 80;
  t.tower_area = 4;
  t.tower_kind = "NON-TUBULAR";
  t.antenna_area = 10;
  t.tower_height = 50;
  t.antenna_rise = 5;
  t.guy_distance = 40;
  t.guy_tension = 352.4301F;
  t.guy_length = 64.03124F;
  t.top_force = 220.16F;
  t.min_down_load = 275.2F;
  t.max_down_load = 550.4F;
  t.tip_over_moment = 11008;
  return t;
}

const std::vector<std::string> worked_results = {
    "MAX. TENSION  IN   GUY WIRE ------- 352.4 LBS.",
    "REQUIRED LENGTH OF GUY WIRE ------- 64 FT.",
    "HORIZ. FORCE AT TOP OF TOWER ------ 220.2 LBS.",
    "MIN. ADDED DOWN LOAD ON TOWER ----- 275.2 LBS.",
    "MAX. ADDED DOWN LOAD ON TOWER ----- 550.4 LBS.",
    "TIP OVER MOMENT W/O GUYS ---------- 11008 FT. LBS.",
};

const std::string credit = "THANKS TO THE AUTHORS OF TALMOREN";

// A page from its physical lines 3 to 6 (as many as they take on paper) and
// the six result lines: the fixed empty lines around them.
std::vector<std::string> page_lines(const std::vector<std::string>& words,
                                    const std::vector<std::string>& results) {
  std::vector<std::string> lines = {"", ""};
  lines.insert(lines.end(), words.begin(), words.end());
  lines.insert(lines.end(), {"", ""});
  lines.insert(lines.end(), results.begin(), results.end());
  lines.insert(lines.end(), 36, "");
  lines.push_back(credit);
  lines.insert(lines.end(), 15, "");
  return lines;
}

std::string paper(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Splits the bytes on the paper at each CR LF; a CR or LF anywhere else
// fails the test.
std::vector<std::string> split_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "CR without LF at " << i;
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      EXPECT_NE(bytes[i], '\n') << "LF without CR at " << i;
      line.push_back(bytes[i]);
    }
  }
  EXPECT_EQ(line, "") << "page ends inside a line";
  return lines;
}

const std::vector<std::string> worked_words = {
    "WITH THE GIVEN WIND SPEED OF 80 MPH, AND AN ANTENNA AREA OF 10 S.F.,",
    "YOUR 50 FOOT HIGH NON-TUBULAR TOWER WITH THE ANTENNA 5 FEET ABOVE THE",
    "TOP OF ITS 4 S.F. PROJECTED AREA, AND GUYS 40 FEET FROM THE BASE",
    "HAS THE FOLLOWING CHARACTERISTICS :",
};

TEST_F(ReportTest, WholePageByteForByte) {
  console.push_char('a');
  const Outcome o = print(worked_case());
  EXPECT_TRUE(o.returned);

  const std::vector<std::string> lines = split_lines(device.bytes);
  ASSERT_EQ(lines.size(), 66u);
  EXPECT_EQ(lines, page_lines(worked_words, worked_results));
  EXPECT_EQ(device.bytes, paper(page_lines(worked_words, worked_results)));
  EXPECT_EQ(lines[2].size(), 68u);
  EXPECT_EQ(lines[50], credit);
  EXPECT_LE(credit.size(), 44u);
  // Only text and the line ends: no form feed or other control byte.
  for (const char ch : device.bytes) {
    const auto b = static_cast<unsigned char>(ch);
    EXPECT_TRUE(b >= 32 || b == 13 || b == 10) << int(b);
  }
  EXPECT_EQ(device.opens, 1);
  EXPECT_EQ(device.closes, 0);  // the channel stays open for the next report
  EXPECT_EQ(printer_channel.printer_column(), 0);
  // The page is ended once, after its last byte and before the menu waits.
  EXPECT_EQ(device.page_ends, std::vector<std::size_t>{device.bytes.size()});
}

TEST_F(ReportTest, TowerKindAndUnroundedInputs) {
  TowerCase t = worked_case();
  t.tower_kind = "TUBULAR";
  t.wind_speed = 80.25F;
  t.antenna_area = 0.5F;
  t.tower_height = 49.99F;
  t.antenna_rise = -2;
  t.tower_area = 1234567;
  t.guy_distance = 0.001F;
  t.guy_tension = 80.26F;  // figures keep at most one decimal
  t.tip_over_moment = 0;
  console.push_char('a');
  ASSERT_TRUE(print(t).returned);

  std::vector<std::string> results = worked_results;
  results[0] = "MAX. TENSION  IN   GUY WIRE ------- 80.3 LBS.";
  results[5] = "TIP OVER MOMENT W/O GUYS ---------- 0 FT. LBS.";
  const std::vector<std::string> words = {
      "WITH THE GIVEN WIND SPEED OF 80.25 MPH, AND AN ANTENNA AREA OF .5 S.F.,",
      "YOUR 49.99 FOOT HIGH TUBULAR TOWER WITH THE ANTENNA-2 FEET ABOVE THE",
      "TOP OF ITS 1234567 S.F. PROJECTED AREA, AND GUYS .001 FEET FROM THE BASE",
      "HAS THE FOLLOWING CHARACTERISTICS :",
  };
  EXPECT_EQ(split_lines(device.bytes), page_lines(words, results));
}

// Numbers in exponent form make lines longer than the paper: an item that
// does not fit starts a new line, and a line that ends exactly at column 80
// is followed by an empty one.
TEST_F(ReportTest, LongLinesAreBrokenOnThePaper) {
  TowerCase t = worked_case();
  t.wind_speed = 12345678;        // " 1.234568E+07 ", 14 characters
  t.antenna_area = 1.23457E-30F;  // 13 characters: 11 are left on the line
  t.tower_height = 12345678;      // line 4 then fills exactly 80 columns
  t.antenna_rise = 12;
  console.push_char('a');
  ASSERT_TRUE(print(t).returned);

  const std::vector<std::string> words = {
      "WITH THE GIVEN WIND SPEED OF 1.234568E+07 MPH, AND AN ANTENNA AREA OF",
      " 1.23457E-30 S.F.,",
      "YOUR 1.234568E+07 FOOT HIGH NON-TUBULAR TOWER WITH THE ANTENNA 12 FEET ABOVE THE",
      "",
      "TOP OF ITS 4 S.F. PROJECTED AREA, AND GUYS 40 FEET FROM THE BASE",
      "HAS THE FOLLOWING CHARACTERISTICS :",
  };
  const std::vector<std::string> lines = split_lines(device.bytes);
  EXPECT_EQ(lines.size(), 68u);
  EXPECT_EQ(lines, page_lines(words, worked_results));
  EXPECT_EQ(lines[4].size(), 80u);
}

TEST_F(ReportTest, TwoReportsFollowEachOtherDirectly) {
  console.push_char('a');
  console.push_char('p');
  ASSERT_TRUE(print(worked_case()).returned);
  TowerCase second = worked_case();
  second.wind_speed = 90;
  ASSERT_TRUE(print(second).returned);

  std::vector<std::string> words2 = worked_words;
  words2[0] = "WITH THE GIVEN WIND SPEED OF 90 MPH, AND AN ANTENNA AREA OF 10 S.F.,";
  const std::string first = paper(page_lines(worked_words, worked_results));
  EXPECT_EQ(device.bytes, first + paper(page_lines(words2, worked_results)));
  EXPECT_EQ(device.opens, 1);
  // Each page is ended on its own: two pages, two ends.
  EXPECT_EQ(device.page_ends, (std::vector<std::size_t>{first.size(), device.bytes.size()}));
}

// ---------------------------------------------------------------------------
// The after-report menu

TEST(ReportMenu, BelowTheCursorThenKeysOtherThanXReturn) {
  struct KeyCase {
    KeyCode key;
    const char* name;
  };
  for (const KeyCase& c : {KeyCase{{'P', 0}, "P"}, KeyCase{{'p', 0}, "p"}, KeyCase{{'a', 0}, "a"},
                           KeyCase{{13, 0}, "Enter"}, KeyCase{{0, 0x3B}, "F1 (two characters)"}}) {
    Rig g;
    g.screen.write_text("RESULTS");
    g.screen.end_line();
    g.console.push_key(c.key);
    EXPECT_TRUE(g.print(worked_case()).returned) << c.name;
    EXPECT_EQ(g.console.trimmed_line(1), "RESULTS") << c.name;
    EXPECT_EQ(g.console.trimmed_line(2), "") << c.name;
    EXPECT_EQ(g.console.line_text(3).substr(0, 36), "HIT 'X' TO EXIT or ANY KEY TO REDO  ")
        << c.name;
    EXPECT_EQ(g.console.trimmed_line(4), "") << c.name;
    EXPECT_EQ(g.screen.line(), 4) << c.name;
    EXPECT_EQ(g.screen.column(), 1) << c.name;
    EXPECT_EQ(g.console.keys_left(), 0u) << c.name;
    EXPECT_EQ(split_lines(g.device.bytes).size(), 66u) << c.name;
  }
}

TEST(ReportMenu, XClearsTheScreenAndEndsTheProgram) {
  for (const std::uint8_t key : {std::uint8_t{'X'}, std::uint8_t{'x'}}) {
    Rig g;
    g.console.push_char(key);
    const Outcome o = g.print(worked_case());
    ASSERT_TRUE(o.exit_status.has_value()) << key;
    EXPECT_EQ(*o.exit_status, exit_ok);
    for (int l = 1; l <= 25; ++l) EXPECT_EQ(g.console.trimmed_line(l), "") << "line " << l;
    EXPECT_EQ(g.console.output_bytes(), "");  // no report, no text
    EXPECT_EQ(g.console.pauses(), 0);         // no key wait
    EXPECT_EQ(g.device.closes, 1);            // the end closes the printer
    EXPECT_EQ(split_lines(g.device.bytes).size(), 66u);
  }
}

TEST_F(ReportTest, NoKeyIsLookedAtBeforeThePageIsPrinted) {
  // A key typed before P was handled waits in the queue; the first one is
  // the menu's choice, the rest stay.
  console.push_char('q');
  console.push_char('x');
  const Outcome o = print(worked_case());
  EXPECT_TRUE(o.returned);
  EXPECT_EQ(console.keys_left(), 1u);
  EXPECT_EQ(split_lines(device.bytes).size(), 66u);
}

// ---------------------------------------------------------------------------
// Faults while printing

TEST_F(ReportTest, UnavailablePrinterFaultsAtTheFirstByte) {
  device.fail_open = true;
  console.push_char('a');
  const Outcome o = print(worked_case());
  ASSERT_TRUE(o.fault.has_value());
  EXPECT_EQ(*o.fault, err::device_unavailable);
  EXPECT_EQ(device.bytes, "");
  EXPECT_EQ(device.writes, 0u);
  EXPECT_EQ(console.trimmed_line(2), "");  // no menu
  EXPECT_EQ(console.keys_left(), 1u);
}

// A printer that refuses the finished page (a print queue that cannot take
// the job) faults there: the whole page was sent, the menu is not shown.
TEST_F(ReportTest, FaultAtThePageEndComesBeforeTheMenu) {
  device.fail_page_end = err::device_fault;
  console.push_char('a');
  const Outcome o = print(worked_case());
  ASSERT_TRUE(o.fault.has_value());
  EXPECT_EQ(*o.fault, err::device_fault);
  EXPECT_EQ(device.bytes, paper(page_lines(worked_words, worked_results)));
  EXPECT_EQ(device.page_ends.size(), 1u);
  EXPECT_EQ(console.trimmed_line(2), "");  // no menu
  EXPECT_EQ(console.keys_left(), 1u);
}

// A fault in the middle of the page leaves the bytes before it and names the
// statement it happened in.
TEST_F(ReportTest, FaultMidPageKeepsTheBytesBeforeItAndNamesItsStatement) {
  const std::string page = paper(page_lines(worked_words, worked_results));
  // Where each physical line starts on the paper.
  std::vector<std::size_t> line_start = {0};
  for (std::size_t i = 0; i + 1 < page.size(); ++i) {
    if (page[i] == '\n') line_start.push_back(i + 1);
  }
  ASSERT_EQ(line_start.size(), 66u);

  struct Case {
    std::size_t line;  // 1-based page line of the failing byte
    std::size_t at;    // offset inside that line
  };
  std::set<std::uint16_t> sites;
  std::vector<std::uint16_t> site_of_line(67, 0);
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 30}, Case{4, 0}, Case{5, 64}, Case{6, 3},
                       Case{7, 0}, Case{8, 0}, Case{9, 10}, Case{14, 0}, Case{15, 0}, Case{50, 1},
                       Case{51, 5}, Case{52, 0}, Case{66, 1}}) {
    Rig g;
    const std::size_t fail_at = line_start[c.line - 1] + c.at;
    g.device.fail_at = fail_at;
    g.device.fail_number = err::out_of_paper;
    g.console.push_char('a');
    const std::optional<std::uint8_t> fault = g.print(worked_case()).fault;
    ASSERT_TRUE(fault.has_value()) << "line " << c.line;
    EXPECT_EQ(*fault, err::out_of_paper);
    EXPECT_EQ(g.device.bytes, page.substr(0, fail_at)) << "line " << c.line;
    EXPECT_EQ(g.device.writes, fail_at + 1) << "nothing is sent after the failure";
    EXPECT_TRUE(g.device.page_ends.empty()) << "a page cut short is never ended";
    EXPECT_EQ(g.console.keys_left(), 1u);
    EXPECT_NE(g.runtime.call_site(), 0);
    site_of_line[c.line] = g.runtime.call_site();
    sites.insert(g.runtime.call_site());
  }
  // The two empty-line loops are one statement each; every other line is a
  // statement of its own.
  EXPECT_EQ(site_of_line[15], site_of_line[50]);
  EXPECT_EQ(site_of_line[52], site_of_line[66]);
  EXPECT_EQ(sites.size(), 13u);
}

// ---------------------------------------------------------------------------
// Through the calculation cycle

TEST(ReportFromTheCycle, PThenAnyKeyAndPAgainPrintsTwoPages) {
  testing::ProgramFixture f;
  const std::string answers = "80\r4\rN\r10\r50\r5\r40\r";
  f.console.push_chars(answers);
  f.console.push_char('p');  // the key menu
  f.console.push_char('P');  // after the report: a new cycle
  f.console.push_chars(answers);
  f.console.push_char('P');
  f.console.push_char('x');  // after the second report: the end
  const testing::RunResult r = f.run();
  EXPECT_FALSE(r.script_exhausted);
  EXPECT_EQ(r.status, exit_ok);

  const std::vector<std::string> lines = split_lines(f.device.bytes);
  ASSERT_EQ(lines.size(), 132u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 66),
            std::vector<std::string>(lines.begin() + 66, lines.end()));
  EXPECT_EQ(lines[2], worked_words[0]);
  EXPECT_EQ(lines[3], worked_words[1]);
  EXPECT_EQ(lines[8].substr(0, 35), "MAX. TENSION  IN   GUY WIRE -------");
  EXPECT_EQ(lines[50], credit);
  EXPECT_EQ(f.device.opens, 1);
  EXPECT_FALSE(f.device.is_open);  // closed by the end
}

// The report's input lines show the answers as they were read and stored:
// a number is read to eighteen significant digits.
struct ReadAnswerCase {
  const char* name;
  const char* rise_answer;
  const char* shown;
};

void PrintTo(const ReadAnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class ReportInputLines : public ::testing::TestWithParam<ReadAnswerCase> {};

TEST_P(ReportInputLines, ShowTheStoredAnswer) {
  const ReadAnswerCase& c = GetParam();
  testing::ProgramFixture f;
  f.console.push_chars("80\r4\rN\r6\r50\r" + std::string(c.rise_answer) + "\r40\r");
  f.console.push_char('P');
  f.console.push_char('x');
  const testing::RunResult r = f.run();
  EXPECT_FALSE(r.script_exhausted);
  EXPECT_EQ(r.status, exit_ok);
  const std::vector<std::string> lines = split_lines(f.device.bytes);
  ASSERT_EQ(lines.size(), 66u);
  EXPECT_EQ(lines[2], "WITH THE GIVEN WIND SPEED OF 80 MPH, AND AN ANTENNA AREA OF 6 S.F.,");
  EXPECT_EQ(lines[3], "YOUR 50 FOOT HIGH NON-TUBULAR TOWER WITH THE ANTENNA " +
                          std::string(c.shown) + " FEET ABOVE THE");
  EXPECT_EQ(lines[4], "TOP OF ITS 4 S.F. PROJECTED AREA, AND GUYS 40 FEET FROM THE BASE");
}

INSTANTIATE_TEST_SUITE_P(Cycle, ReportInputLines,
                         ::testing::Values(ReadAnswerCase{"EighteenDigitsAreRead",
                                                          "8.50000238418579191", "8.500003"},
                                           ReadAnswerCase{"DigitsAfterTheEighteenthAreDropped",
                                                          "8.5000023841857910157", "8.500002"},
                                           ReadAnswerCase{"PlainAnswer", "5", "5"}),
                         [](const ::testing::TestParamInfo<ReadAnswerCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// The answer check's reset closes a printer that a report opened; the next
// report opens it again. A reset before any report touches no device.
TEST(ReportFromTheCycle, ResetAfterARefusedCheckClosesAnOpenPrinter) {
  testing::ProgramFixture f;
  const std::string answers = "80\r4\rN\r10\r50\r5\r40\r";
  const std::string refused = "80\r4\rN\r10\r50\r5\r0\r";  // guy distance 0
  f.console.push_chars(refused);                           // no printer yet: nothing to close
  f.console.push_chars(answers);
  f.console.push_char('P');
  f.console.push_char('a');
  f.console.push_chars(refused);  // closes the printer the report opened
  f.console.push_chars(answers);
  f.console.push_char('P');
  f.console.push_char('x');
  const testing::RunResult r = f.run();
  EXPECT_FALSE(r.script_exhausted);
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(split_lines(f.device.bytes).size(), 132u);
  EXPECT_EQ(f.device.opens, 2);
  EXPECT_EQ(f.device.closes, 2);  // the reset's and the end's
  EXPECT_FALSE(f.device.is_open);
}

}  // namespace
}  // namespace talmoren
