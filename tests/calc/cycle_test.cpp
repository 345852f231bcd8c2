/*
 * Runs the whole calculation program on an in-memory console and checks the screen, the redirected
 * output and the exit status. A test queues keys or sets redirected input, then calls run(). Hooks
 * added with when_idle fire one at a time, in the order added, whenever the program waits with no
 * key left, so a hook both captures the screen at that moment and supplies the next key. What a
 * later step clears or overwrites has to be captured in a hook, not after run(). Tests with
 * redirected streams compare the byte transcript instead, and one test checks the rounding helper
 * directly.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "calc/cycle_fixture.hpp"
#include "numbers/elementary.hpp"

namespace talmoren {
namespace {

using testing::ProgramFixture;

const std::string banner = "TALMOREN GUYED TOWER CALCULATOR - WRITTEN BY THE AUTHORS OF TALMOREN";
// The prompts end in a blank that belongs to the text. Trimmed screen lines lose it when no answer
// follows, so the tests then compare with the prompt less its last character.
const std::string p_wind = "WIND SPEED (MPH).........................>? ";
const std::string p_area = "PROJECTED AREA OF TOWER (SQ. FT.)........>? ";
const std::string p_tub = "IS THE TOWER TUBULAR ? (Y/N).............>? ";
const std::string p_ant = "AREA OF ANTENNA (SQ. FT.)................>? ";
const std::string p_height = "HEIGHT OF TOWER (FT.)....................>? ";
const std::string p_rise = "HT. OF ANTENNA ABV. TOP OF TOWER (FT.)...>? ";
const std::string p_guy = "GUY POINT TO BASE OF TOWER (FT.).........>? ";
const std::string menu = "HIT 'P' TO PRINT ---'X' TO EXIT or ANY KEY TO REDO";

std::vector<std::string> cycle_screen(const std::vector<std::string>& answers,
                                      const std::vector<std::string>& figures) {
  const std::vector<std::string> prompts = {p_wind, p_area, p_tub, p_ant, p_height, p_rise, p_guy};
  std::vector<std::string> s = {banner, ""};
  for (std::size_t i = 0; i < 7; ++i) {
    // The screen side has its trailing blanks trimmed, so the same is done here; otherwise an
    // empty answer would leave the prompt's own blank and never match.
    std::string line = prompts[i] + answers[i];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    s.push_back(line);
  }
  s.insert(s.end(), {"", ""});
  s.push_back("MAX. TENSION  IN   GUY WIRE ------- " + figures[0] + " LBS.");
  s.push_back("REQUIRED LENGTH OF GUY WIRE ------- " + figures[1] + " FT.");
  s.push_back("HORIZ. FORCE AT TOP OF TOWER ------ " + figures[2] + " LBS.");
  s.push_back("MIN. ADDED DOWN LOAD ON TOWER ----- " + figures[3] + " LBS.");
  s.push_back("MAX. ADDED DOWN LOAD ON TOWER ----- " + figures[4] + " LBS.");
  s.push_back("TIP OVER MOMENT W/O GUYS ---------- " + figures[5] + " FT. LBS.");
  s.push_back("");
  s.push_back(menu);
  while (s.size() < 25) s.push_back("");
  return s;
}

// Ends each answer with CR, the Enter key. Redirected input uses LF instead, so those tests write
// their input out by hand.
std::string answers_text(const std::vector<std::string>& answers) {
  std::string keys;
  for (const auto& a : answers) keys += a + "\r";
  return keys;
}

// One set of answers with the figures it must show. The figures are text, so their printed form is
// checked too: 64 and not 64.0.
struct WorkedCycle {
  const char* name;
  std::vector<std::string> answers;
  std::vector<std::string> figures;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// a dump of the object's bytes.
void PrintTo(const WorkedCycle& c, std::ostream* os) {
  *os << c.name;
}

class WorkedCycles : public ::testing::TestWithParam<WorkedCycle> {};

TEST_P(WorkedCycles, ShowTheResultLinesThenEndOnX) {
  const WorkedCycle& c = GetParam();
  ProgramFixture f;
  f.console.push_chars(answers_text(c.answers));
  std::vector<std::string> at_menu;
  int cursor_line = 0, cursor_column = 0;
  // The queued answers run out exactly at the key menu, so the hook sees the finished result
  // screen. It has to copy it before pushing x, which clears the screen.
  f.when_idle([&](MemoryConsole& con) {
    at_menu = f.screen_lines();
    cursor_line = f.screen.line();
    cursor_column = f.screen.column();
    con.push_char('x');
  });
  const auto r = f.run();
  EXPECT_EQ(at_menu, cycle_screen(c.answers, c.figures));
  EXPECT_EQ(cursor_line, 20);
  EXPECT_EQ(cursor_column, 1);
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_TRUE(r.after_restore.empty());
  // X clears the screen and writes nothing.
  for (int l = 1; l <= 25; ++l) EXPECT_EQ(f.console.trimmed_line(l), "") << l;
  // A cycle that prints no report must not open the printer.
  EXPECT_EQ(f.device.opens, 0);
}

// The figures of a row can be checked against each other. For NonTubular the guy length is the
// root of 50² + 40², 64.03, shown as 64; a top force of 220.16 gives the moment 220.16 × 50 =
// 11008 and the down load 220.16 × 50 / 40 = 275.2, whose double is 550.4. YesIsNotTubular repeats
// these figures because only a lone Y or y counts as yes.
INSTANTIATE_TEST_SUITE_P(
    Cycle, WorkedCycles,
    ::testing::Values(WorkedCycle{"NonTubular",
                                  {"80", "4", "N", "6", "50", "5", "40"},
                                  {"352.4", "64", "220.2", "275.2", "550.4", "11008"}},
                      WorkedCycle{"Tubular",
                                  {"80", "4", "Y", "6", "50", "5", "40"},
                                  {"324.6", "64", "202.8", "253.4", "506.9", "10138"}},
                      WorkedCycle{"LowerCaseY",
                                  {"80", "4", "y", "6", "50", "5", "40"},
                                  {"324.6", "64", "202.8", "253.4", "506.9", "10138"}},
                      WorkedCycle{"YesIsNotTubular",
                                  {"80", "4", "YES", "6", "50", "5", "40"},
                                  {"352.4", "64", "220.2", "275.2", "550.4", "11008"}},
                      // No rise: the antenna moment uses the tower height alone.
                      WorkedCycle{"NoRise",
                                  {"80", "4", "N", "6", "50", "0", "40"},
                                  {"327.8", "64", "204.8", "256", "512", "10240"}},
                      // No wind: every figure 0 but the guy length.
                      WorkedCycle{"NoWind",
                                  {"0", "4", "N", "6", "50", "5", "40"},
                                  {"0", "64", "0", "0", "0", "0"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Needs three hooks, one for each wait: the key menu, the first question of the new cycle, and the
// key wait after the break.
TEST(Cycle, AnyOtherKeyStartsANewCycleWithAllQuestions) {
  ProgramFixture f;
  f.console.push_chars(answers_text({"80", "4", "N", "6", "50", "5", "40"}));
  std::vector<std::string> second;
  f.when_idle([&](MemoryConsole& con) {
    con.push_extended(59);  // F1: a two-character key text
  });
  f.when_idle([&](MemoryConsole& con) {
    second = f.screen_lines();
    con.push_char(3);  // Ctrl-C at the first question: the break
  });
  f.when_idle([&](MemoryConsole& con) { con.push_char(' '); });  // the key wait
  const auto r = f.run();
  // Stops the test here if the second hook never ran, since second would be empty and the indexing
  // below invalid.
  ASSERT_GE(second.size(), 3u);
  EXPECT_EQ(second[0], banner);
  EXPECT_EQ(second[1], "");
  EXPECT_EQ(second[2], p_wind.substr(0, p_wind.size() - 1));
  EXPECT_EQ(second[3], "");
  EXPECT_EQ(r.status, exit_break);
}

// Each end of the ranges of extended keys that the key menu accepts starts
// a new cycle, as any other key does.
TEST(Cycle, EveryEndOfTheAcceptedExtendedKeysStartsANewCycle) {
  struct EndKey {
    const char* name;
    std::uint8_t scan;
  };
  // Pairs of a readable name and the second code of the extended key; the name appears only in
  // failure messages.
  const EndKey keys[] = {
      {"Ctrl-2", 3}, {"Shift-Tab", 15}, {"Alt-P", 25},      {"Alt-A", 30},
      {"Alt-L", 38}, {"Alt-Z", 44},     {"Alt-M", 50},      {"F1", 59},
      {"F10", 68},   {"Home", 71},      {"PgUp", 73},       {"Left", 75},
      {"Right", 77}, {"End", 79},       {"Ctrl-PgDn", 118}, {"Alt-F12", 140},
  };
  for (const EndKey& k : keys) {
    SCOPED_TRACE(k.name);
    // A run ends the program and uses up its hooks, so each key gets a fresh console and machine.
    ProgramFixture f;
    f.console.push_chars(answers_text({"80", "4", "N", "6", "50", "5", "40"}));
    std::vector<std::string> second;
    f.when_idle([&](MemoryConsole& con) { con.push_extended(k.scan); });
    f.when_idle([&](MemoryConsole& con) {
      second = f.screen_lines();
      con.push_char(3);  // Ctrl-C at the first question: the break
    });
    f.when_idle([&](MemoryConsole& con) { con.push_char(' '); });  // the key wait
    EXPECT_EQ(f.run().status, exit_break);
    ASSERT_GE(second.size(), 4u);
    EXPECT_EQ(second[0], banner);
    EXPECT_EQ(second[2], p_wind.substr(0, p_wind.size() - 1));
    EXPECT_EQ(second[3], "");
  }
}

// A refused check must leave no trace: the screen holds only the banner and the first question
// again. A height of 0 is not among the cases because it passes the check and faults later, as the
// Faults cases show.
TEST(Cycle, FailedCheckRestartsSilentlyWithAClearedScreen) {
  for (const auto& answers :
       std::vector<std::vector<std::string>>{{"80", "4", "N", "6", "-1", "5", "40"},
                                             {"80", "4", "N", "6", "50", "5", "0"},
                                             {"80", "4", "N", "6", "50", "5", "-3"}}) {
    ProgramFixture f;
    f.console.push_chars(answers_text(answers));
    std::vector<std::string> after;
    f.when_idle([&](MemoryConsole& con) {
      after = f.screen_lines();
      con.push_char(3);
    });
    // The result is ignored: no hook answers the key wait after the break, so the run may stop
    // because the key script ran out.
    f.run();
    std::vector<std::string> expected(25, "");
    expected[0] = banner;
    expected[2] = p_wind.substr(0, p_wind.size() - 1);
    EXPECT_EQ(after, expected) << answers[4] << " " << answers[6];
    // Silent means no bell as well as no message.
    EXPECT_EQ(f.console.bells(), 0);
    EXPECT_EQ(f.console.output_bytes(), "");
  }
}

// Answers that lead to a fault, and where its report must stand. The message is only the leading
// text; the module and address that follow it are checked by the test.
struct FaultCase {
  const char* name;
  std::vector<std::string> answers;  // typed until the fault
  const char* message;
  int report_line;  // line of the screen holding the report
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, EndTheProgramWithTheReportAndTheKeyWait) {
  const FaultCase& c = GetParam();
  ProgramFixture f;
  f.console.push_chars(answers_text(c.answers));
  // Keys typed before the pause are discarded; one typed after it ends.
  f.console.push_char('q');
  bool waited = false;
  // The hook can fire only if the q queued earlier was thrown away. Had the key wait accepted it,
  // the program would have ended with waited still false.
  f.when_idle([&](MemoryConsole& con) {
    waited = true;
    con.push_char('k');
  });
  const auto r = f.run();
  EXPECT_EQ(r.status, exit_fault);
  EXPECT_TRUE(waited);
  EXPECT_EQ(f.console.pauses(), 1);
  const std::string text = f.console.trimmed_line(c.report_line);
  // rfind with position 0 matches only at the start, so this is a starts-with test.
  EXPECT_EQ(text.rfind(std::string(c.message) + " in module TALMOREN at address 1A2F:", 0), 0u)
      << text;
  // The fixed part from " in module" to "address " is 31 characters and the address is 9: "1A2F:"
  // and four more. For "Overflow" the line is 8 + 31 + 9 = 48 long. The last four characters are
  // not compared, only counted.
  EXPECT_EQ(text.size(), std::string(c.message).size() + 31 + 9);
  EXPECT_EQ(f.console.trimmed_line(c.report_line + 1), "");
  EXPECT_EQ(f.console.trimmed_line(c.report_line + 2), "Hit any key to return to system");
  // With output on the console, the report is also handed back for showing after the screen is
  // restored.
  EXPECT_EQ(r.after_restore, text);
  // Nothing after the fault: no result line.
  for (int l = 1; l <= 25; ++l) {
    EXPECT_EQ(f.console.trimmed_line(l).find("MAX. TENSION"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Cycle, Faults,
                         ::testing::Values(
                             // The answer line ends with a line end (line 4), the report starts
                             // with another, so its text stands on line 5.
                             FaultCase{"WindSpeedBeyondSingleRange", {"2.92E+20"}, "Overflow", 5},
                             FaultCase{"HeightZeroDividesTheMoment",
                                       {"100", "10", "N", "5", "0", "10", "50"},
                                       "Division by zero",
                                       11},
                             FaultCase{"HeightZeroWithoutMomentIsZeroByZero",
                                       {"100", "10", "N", "5", "0", "0", "50"},
                                       "Overflow",
                                       11}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(Cycle, LargestPassingWindSpeedAsksTheNextQuestion) {
  ProgramFixture f;
  f.console.push_chars("2.91668611E+20\r");
  std::string line4;
  f.when_idle([&](MemoryConsole& con) {
    line4 = f.console.trimmed_line(4);
    con.push_char(3);
  });
  f.run();
  EXPECT_EQ(line4, p_area.substr(0, p_area.size() - 1));
}

// The break text follows the typed characters directly, and the key message comes on the very next
// line, without the empty line that a fault report leaves. The text handed back afterwards is the
// break text alone, without the prompt.
TEST(Cycle, BreakAfterTwelveShowsBreakOnThePromptLine) {
  ProgramFixture f;
  f.console.push_chars("12");
  f.console.push_char(3);
  f.when_idle([&](MemoryConsole& con) { con.push_char(' '); });
  const auto r = f.run();
  EXPECT_EQ(r.status, exit_break);
  EXPECT_EQ(f.console.trimmed_line(3), p_wind + "12*Break*");
  EXPECT_EQ(f.console.trimmed_line(4), "Hit any key to return to system");
  EXPECT_EQ(r.after_restore, "*Break*");
}

// The console's own output fills a line to column 80 before it goes on at
// column 1 of the next: after 33 characters the break text starts at column
// 78.
TEST(Cycle, BreakTextWrapsAfterColumn80) {
  ProgramFixture f;
  const std::string answer = "123456789012345678901234567890123";
  // Guards the arithmetic of this test: 44 prompt characters and 33 digits make 77, so three
  // characters of the break text fit before column 80. A changed prompt length fails here and not
  // in the puzzling split below.
  ASSERT_EQ(p_wind.size() + answer.size(), 77u);
  f.console.push_chars(answer);
  f.console.push_char(3);
  f.when_idle([&](MemoryConsole& con) { con.push_char(' '); });
  const auto r = f.run();
  EXPECT_EQ(r.status, exit_break);
  EXPECT_EQ(f.console.trimmed_line(3), p_wind + answer + "*Br");
  EXPECT_EQ(f.console.trimmed_line(4), "eak*");
  EXPECT_EQ(f.console.trimmed_line(5), "Hit any key to return to system");
}

// 1E39 is too large to be stored as an answer, so the question is asked again and the program goes
// on. That differs from 2.92E+20, which is accepted as an answer and then ends the program with a
// fault.
TEST(Cycle, RefusedAnswerInsideACycle) {
  ProgramFixture f;
  f.console.push_chars("1E39\r80\r");
  std::vector<std::string> lines;
  f.when_idle([&](MemoryConsole& con) {
    lines = f.screen_lines();
    con.push_char(3);
  });
  f.run();
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[2], p_wind + "1E39");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "Overflow");
  EXPECT_EQ(lines[5], "Redo from start");
  EXPECT_EQ(lines[6], p_wind + "80");
  EXPECT_EQ(lines[7], p_area.substr(0, p_area.size() - 1));
}

// Both streams redirected: a batch calculator whose transcript reads like
// the screen, with CR LF line ends.
TEST(Cycle, BatchTranscriptWithRedirectedStreams) {
  // false redirects the output, and set_input supplies the redirected input. The input has plain
  // LF line ends, while the transcript must show CR LF.
  ProgramFixture f(false);
  f.console.set_input("80\n4\nN\n6\n50\n5\n40\nx");
  const auto r = f.run();
  EXPECT_EQ(r.status, exit_ok);
  const std::string expected = banner + "\r\n\r\n" + p_wind + "80\r\n" + p_area + "4\r\n" + p_tub +
                               "N\r\n" + p_ant + "6\r\n" + p_height + "50\r\n" + p_rise + "5\r\n" +
                               p_guy + "40\r\n\r\n\r\n" +
                               "MAX. TENSION  IN   GUY WIRE ------- 352.4 LBS.\r\n"
                               "REQUIRED LENGTH OF GUY WIRE ------- 64 FT.\r\n"
                               "HORIZ. FORCE AT TOP OF TOWER ------ 220.2 LBS.\r\n"
                               "MIN. ADDED DOWN LOAD ON TOWER ----- 275.2 LBS.\r\n"
                               "MAX. ADDED DOWN LOAD ON TOWER ----- 550.4 LBS.\r\n"
                               "TIP OVER MOMENT W/O GUYS ---------- 11008 FT. LBS.\r\n\r\n" +
                               menu + " \r\n";
  EXPECT_EQ(f.console.output_bytes(), expected);
}

// A tower height or guy distance of 1 and guys so steep or so flat that the
// angle's ratio lies beyond 2^20 either way: every figure is computed
// without MPFR, by the fast forms alone.
TEST(Cycle, HeightsOfOneAndSteepOrFlatGuysNeedNoMpfr) {
  ProgramFixture f(false);
  // The ratios of height to guy distance include 1 / 1, 1E7 / 1 (above 2^20, about 1.05E6) and 3 /
  // 4E7 = 7.5E-8 (below 2^-20, about 9.5E-7). The sets with 1E30 and 1E-9 reach 1E39 and 1E-39.
  const std::vector<std::vector<std::string>> sets = {
      {"80", "4", "N", "6", "1", "0", "1"},       {"80", "4", "N", "6", "1", "5", "40"},
      {"80", "4", "N", "6", "50", "5", "1"},      {"80", "4", "Y", "6", "1E7", "0", "1"},
      {"80", "4", "N", "6", "3", "0", "4E7"},     {"0.001", "1", "N", "1", "1E30", "0", "1E-9"},
      {"80", "4", "N", "6", "1E-9", "0", "1E30"},
  };
  std::string input;
  for (const auto& answers : sets) {
    for (const auto& a : answers) input += a + "\n";
    // r is any key other than P and X, so it starts the next cycle. Its line end goes with it;
    // left over, it would be read as an empty first answer and shift the rest.
    input += "r\n";
  }
  f.console.set_input(input + "80\n4\nN\n6\n50\n5\n40\nx");
  // The counter outlives a single test, so only its change during this run means anything.
  const std::uint64_t before = elementary::detail::reference_count();
  const auto r = f.run();
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(elementary::detail::reference_count(), before) << "MPFR was asked";
  // Every set reached its figures.
  const std::string out = f.console.output_bytes();
  std::size_t shown = 0;
  for (std::size_t at = out.find("REQUIRED LENGTH"); at != std::string::npos;
       at = out.find("REQUIRED LENGTH", at + 1)) {
    ++shown;
  }
  // One result block for each set and one for the closing worked cycle that ends on x. This shows
  // that no set was refused or faulted, which would make the unchanged counter worthless.
  EXPECT_EQ(shown, sets.size() + 1);
}

// An empty line as the menu key takes no line end with it: the empty line
// after it is the next cycle's first answer (0), and every later answer
// stays in its place.
TEST(Cycle, BatchEmptyLineKeyThenAnEmptyFirstAnswer) {
  ProgramFixture f(false);
  // After the 40 line come two empty lines: the first is the menu key, the second the wind speed,
  // read as 0. The 4 that follows must then land on the area question.
  f.console.set_input("80\n4\nN\n6\n50\n5\n40\n\n\n4\nN\n6\n50\n5\n40\nx");
  const auto r = f.run();
  EXPECT_EQ(r.status, exit_ok);
  const std::string out = f.console.output_bytes();
  const std::string second_cycle = banner + "\r\n\r\n" + p_wind + "\r\n" + p_area + "4\r\n" +
                                   p_tub + "N\r\n" + p_ant + "6\r\n" + p_height + "50\r\n" +
                                   p_rise + "5\r\n" + p_guy + "40\r\n\r\n\r\n" +
                                   "MAX. TENSION  IN   GUY WIRE ------- 0 LBS.\r\n";
  EXPECT_NE(out.find(menu + " \r\n" + second_cycle), std::string::npos) << out;
  // Answers shifted by one place would put N at a question that wants a number, or run out of
  // input before the last question. These two messages would show it.
  EXPECT_EQ(out.find("Redo from start"), std::string::npos);
  EXPECT_EQ(out.find("Input past end of file"), std::string::npos);
}

// Differs from the console case in three ways: the report goes to the output stream, there is no
// pause for a key, and no text is handed back for after the restore.
TEST(Cycle, RedirectedFaultReportGoesToTheStreamWithoutAKeyWait) {
  ProgramFixture f(false);
  f.console.set_input("3E+20\n");
  const auto r = f.run();
  EXPECT_EQ(r.status, exit_fault);
  EXPECT_EQ(f.console.pauses(), 0);
  const std::string out = f.console.output_bytes();
  const std::string tail = "\r\nOverflow in module TALMOREN at address 1A2F:";
  const auto at = out.find(tail);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.substr(0, at), banner + "\r\n\r\n" + p_wind + "3E+20\r\n");
  // After the colon come four address characters and CR LF, and then nothing more.
  EXPECT_EQ(out.size(), at + tail.size() + 4 + 2);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  EXPECT_TRUE(r.after_restore.empty());
}

TEST(Cycle, EndOfRedirectedInputEndsTheProgram) {
  {
    ProgramFixture f(false);  // at the key menu: the orderly end
    f.console.set_input("80\n4\nN\n6\n50\n5\n40\n");
    EXPECT_EQ(f.run().status, exit_ok);
  }
  {
    ProgramFixture f(false);  // in the middle of an answer: error 62
    f.console.set_input("80\n4");
    EXPECT_EQ(f.run().status, exit_fault);
    EXPECT_NE(f.console.output_bytes().find("Input past end of file in module TALMOREN"),
              std::string::npos);
  }
}

// Ties go to the even digit: 0.25 is exact in binary, 2.5 becomes 2, giving 0.2. 0.35F is really
// 0.34999999, and ten times that in extended precision is 3.4999999, giving 0.3. A product rounded
// to single would be 3.5, which goes to 4 and gives 0.4.
TEST(Cycle, RoundTenthWorksInExtended) {
  EXPECT_EQ(round_tenth(0.25F), 0.2F);
  EXPECT_EQ(round_tenth(0.35F), 0.3F);
  EXPECT_EQ(round_tenth(64.0312424F), 64.0F);
  EXPECT_EQ(round_tenth(-0.25F), -0.2F);
}

}  // namespace
}  // namespace talmoren

namespace talmoren {
namespace {

// Storage that cannot be had is the "Out of memory" fault, reported like any
// other and not an uncaught exception.
TEST(Cycle, AllocationFailureIsReportedAsOutOfMemory) {
  // Stands in for failing storage by throwing from the first byte written, in the middle of the
  // report. The fixture has its own printer device, so this test builds the console and machine
  // itself.
  struct NoMemoryPrinter final : PrinterDevice {
    void open() override {}
    void write_byte(std::uint8_t) override { throw std::bad_alloc(); }
    void close() override {}
  } device;
  MemoryConsole console;
  // Has to come before the machine is made, because the streams are asked at its start.
  console.set_stream_console(Stream::output, false);
  console.set_input("80\n4\nN\n6\n50\n5\n40\np");
  Machine machine(console, device);
  EXPECT_EQ(run_program(machine.system()).status, exit_fault);
  const std::string out = console.output_bytes();
  EXPECT_NE(out.find("\r\nOut of memory in module TALMOREN at address 1A2F:0A10\r\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace talmoren
