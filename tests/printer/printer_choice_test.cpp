// Where P prints and why, from the environment, lpoptions and the print
// service, in the order the choice is made.
#include "printer/printer_choice.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_names.hpp"

namespace talmoren {
namespace {

// Checks the choice of printer as a function of plain values, then the reading of lpoptions text.
// Each table row carries a PrinterSetting built by setting(), and the parameterised test passes it
// to choose_printer and compares kind, target and reason. The last test feeds strings to
// lpoptions_default, so neither part needs a print service or a real lpoptions file.
struct ChoiceCase {
  const char* name;
  PrinterSetting setting;
  // Handed in as a flag, so the row needs no file on disk. It turns a bare name such as report.prn
  // into a path, where Office without it is a queue.
  bool lpt1_is_file;
  ChoiceKind kind;
  const char* target;
  const char* why;

  // gtest prints the case by its name, the same in every build (and in the
  // name of the test that CTest gives it), not by its object's bytes.
  friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
};

// The six strings stand in order of precedence, highest first. They share one type, so two swapped
// arguments would still compile and quietly test another case.
PrinterSetting setting(const char* lpt1, const char* lpdest, const char* printer, const char* user,
                       const char* system, const char* service, bool reached) {
  PrinterSetting s;
  s.lpt1 = lpt1;
  s.lpdest = lpdest;
  s.printer = printer;
  s.user_default = user;
  s.system_default = system;
  s.service_default = service;
  s.service_reached = reached;
  return s;
}

// Rows fill lower sources as well, to prove the order: LPDEST wins with L although P, U, S and D
// are set. An unreached service overrides all but LPT1: the last row has L, P, U and S and still
// ends at /dev/lp0, while Office in LPT1 stays a queue.
const ChoiceCase choice_cases[] = {
    {"LPT1 a queue", setting("Office", "L", "P", "U", "S", "D", true), false, ChoiceKind::queue,
     "Office", "LPT1 names it"},
    {"LPT1 a queue without service", setting("Office", "", "", "", "", "", false), false,
     ChoiceKind::queue, "Office", "LPT1 names it"},
    {"LPT1 a path", setting("/dev/usb/lp0", "L", "", "", "", "D", true), false, ChoiceKind::path,
     "/dev/usb/lp0", "LPT1 names it"},
    {"LPT1 a file of the folder", setting("report.prn", "", "", "", "", "D", true), true,
     ChoiceKind::path, "report.prn", "LPT1 names it"},
    {"LPT1 a PDF", setting("report.pdf", "", "", "", "", "D", true), false, ChoiceKind::pdf,
     "report.pdf", "LPT1 names it"},
    {"LPDEST", setting("", "L", "P", "U", "S", "D", true), false, ChoiceKind::queue, "L",
     "LPDEST names it"},
    {"PRINTER", setting("", "", "P", "U", "S", "D", true), false, ChoiceKind::queue, "P",
     "PRINTER names it"},
    {"PRINTER lp names none", setting("", "", "lp", "", "", "D", true), false, ChoiceKind::queue,
     "D", "the print service's default (lpadmin -d)"},
    {"the user's default", setting("", "", "", "U", "S", "D", true), false, ChoiceKind::queue, "U",
     "your default (lpoptions -d)"},
    {"the system's default", setting("", "", "", "", "S", "D", true), false, ChoiceKind::queue, "S",
     "the system's default (lpoptions -d as root)"},
    {"the service's default", setting("", "", "", "", "", "D", true), false, ChoiceKind::queue, "D",
     "the print service's default (lpadmin -d)"},
    {"no default", setting("", "", "", "", "", "", true), false, ChoiceKind::path, "/dev/lp0",
     "the print service has no default"},
    {"no service", setting("", "L", "P", "U", "S", "", false), false, ChoiceKind::path, "/dev/lp0",
     "no print service answers"},
};

class PrinterChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PrinterChoiceTest, TargetAndReason) {
  const ChoiceCase& c = GetParam();
  const PrinterChoice choice = choose_printer(c.setting, c.lpt1_is_file);
  EXPECT_EQ(choice.kind, c.kind);
  EXPECT_EQ(choice.target, c.target);
  EXPECT_EQ(choice.why, c.why);
}

INSTANTIATE_TEST_SUITE_P(Settings, PrinterChoiceTest, ::testing::ValuesIn(choice_cases),
                         [](const ::testing::TestParamInfo<ChoiceCase>& choice) {
                           // Row names hold blanks and apostrophes, which gtest does not accept in
                           // a test name, so they are converted first.
                           return talmoren::testing::words_case_name(choice.param.name);
                         });

TEST(LpoptionsDefault, TheLastDefaultLine) {
  EXPECT_EQ(lpoptions_default(""), "");
  // A Dest line names a printer too, but only its options, so it must not count as a default.
  EXPECT_EQ(lpoptions_default("Dest GenLetter lpi=7\n"), "");
  EXPECT_EQ(lpoptions_default("Default Office\n"), "Office");
  // The instance after the slash and the options after the name are both cut off, leaving Office.
  EXPECT_EQ(lpoptions_default("Default Office/draft cpi=12\n"), "Office");
  // The keyword matches in any case and a later default replaces an earlier one: One is taken, Two
  // is passed over as a Dest, and Three wins.
  EXPECT_EQ(lpoptions_default("Default One\nDest Two\nDEFAULT Three lpi=8\n"), "Three");
  EXPECT_EQ(lpoptions_default("Default\n"), "");
  // Words apart by any white space, the last line without its line end.
  EXPECT_EQ(lpoptions_default("  default\tTabbed\r\n"), "Tabbed");
  EXPECT_EQ(lpoptions_default("Default First\nDefault Last"), "Last");
  // A default line without a name does not erase the one before it, so First stands.
  EXPECT_EQ(lpoptions_default("Default First\nDefault   \n"), "First");
}

}  // namespace
}  // namespace talmoren
