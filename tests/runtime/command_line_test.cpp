/*
 * Checks how read_command_line answers an argument list and what usage_text and version_text
 * return. A table of cases runs through one parameterized test, which compares the run flag, the
 * texts for both streams and, where the program ends by itself, the exit status. The table takes
 * its expected usage and version from the same functions, so it cannot notice a wrong text; the
 * plain tests at the end check the wording, version form, line width and bytes.
 */
#include "runtime/command_line.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace talmoren {
namespace {

enum class Answer { run, usage, version, printers, refused };

// The name becomes the end of a GoogleTest test name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct Case {
  const char* name;
  std::vector<std::string> arguments;
  Answer answer;
  const char* named = "";  // the argument a refusal names, as shown
};

// An option is accepted only as the sole argument. The refusal names the first argument that does
// not fit: "-V -h" names "-h", though "-h" alone is valid, while "-q --help" names "-q".
const Case cases[] = {
    {"no_arguments", {}, Answer::run},
    {"long_help", {"--help"}, Answer::usage},
    {"short_help", {"-h"}, Answer::usage},
    {"long_version", {"--version"}, Answer::version},
    {"short_version", {"-V"}, Answer::version},
    {"printers", {"--printers"}, Answer::printers},
    {"printers_then_more", {"--printers", "x"}, Answer::refused, "x"},
    {"printers_short_refused", {"-p"}, Answer::refused, "-p"},
    {"unknown_option", {"--frobnicate"}, Answer::refused, "--frobnicate"},
    {"lower_case_v", {"-v"}, Answer::refused, "-v"},
    {"help_in_capitals", {"--HELP"}, Answer::refused, "--HELP"},
    {"plain_word", {"80"}, Answer::refused, "80"},
    {"empty_argument", {""}, Answer::refused, ""},
    {"double_dash", {"--"}, Answer::refused, "--"},
    {"help_then_more", {"--help", "x"}, Answer::refused, "x"},
    {"version_then_help", {"-V", "-h"}, Answer::refused, "-h"},
    {"unknown_then_help", {"-q", "--help"}, Answer::refused, "-q"},
    // Control bytes would reach the terminal: shown as hex escapes.
    {"escape_sequence", {"\x1b[2J"}, Answer::refused, "\\x1B[2J"},
    {"backslash_and_high_byte", {"a\\\xe9"}, Answer::refused, "a\\x5C\\xE9"},
    // DEL and the bytes on either side of the printable range.
    {"delete_and_its_neighbours", {"~\x7f\x80"}, Answer::refused, "~\\x7F\\x80"},
    {"unit_separator_and_blank", {"\x1f x"}, Answer::refused, "\\x1F x"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// failures then show the row's name.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class CommandLines : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLines, AnswerStatusAndStreams) {
  const Case& c = GetParam();
  const CommandLine line = read_command_line(c.arguments);
  switch (c.answer) {
    case Answer::run:
      EXPECT_TRUE(line.run);
      EXPECT_EQ(line.out, "");
      EXPECT_EQ(line.err, "");
      break;
    case Answer::usage:
      EXPECT_FALSE(line.run);
      EXPECT_EQ(line.status, 0);
      EXPECT_EQ(line.out, usage_text());
      EXPECT_EQ(line.err, "");
      break;
    case Answer::version:
      EXPECT_FALSE(line.run);
      EXPECT_EQ(line.status, 0);
      EXPECT_EQ(line.out, version_text());
      EXPECT_EQ(line.err, "");
      break;
    case Answer::printers:
      // The report is made by the caller, from the print service.
      EXPECT_FALSE(line.run);
      EXPECT_TRUE(line.list_printers);
      EXPECT_EQ(line.out, "");
      EXPECT_EQ(line.err, "");
      break;
    case Answer::refused:
      EXPECT_FALSE(line.list_printers);
      EXPECT_FALSE(line.run);
      EXPECT_EQ(line.status, 2);
      EXPECT_EQ(line.out, "");
      // The whole line is compared, quotes and newline included. An empty argument therefore shows
      // as '' between the quotes.
      EXPECT_EQ(line.err, std::string("talmoren: unknown argument '") + c.named +
                              "'; try 'talmoren --help'\n");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, CommandLines, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& case_info) {
                           return case_info.param.name;
                         });

TEST(CommandLine, VersionIsTheProjectVersion) {
  EXPECT_EQ(version_text(), std::string("talmoren ") + TALMOREN_PROJECT_VERSION + "\n");
  // Three numbers joined by dots, checked by hand: GoogleTest's own
  // expressions differ between Linux and Windows, and std::regex trips a
  // false uninitialised-use warning of GCC 12 in the sanitizer build.
  const std::string text = version_text();
  const std::string prefix = "talmoren ";
  // Searching backwards from position 0 can match only at the start. The assertion stops the test
  // here, since substr below would throw on a text shorter than the prefix.
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << text;
  // Cuts the 9 characters of the prefix and the final newline: "talmoren 1.2.3\n" has 15
  // characters, so 5 remain, "1.2.3".
  const std::string version = text.substr(prefix.size(), text.size() - prefix.size() - 1);
  int numbers = 0;
  bool digit_before = false;
  for (char c : version) {
    if (c >= '0' && c <= '9') {
      // A number counts at its first digit, so "10.2.13" gives three, not five.
      if (!digit_before) ++numbers;
      digit_before = true;
    } else {
      // A dot must follow a digit, which rejects a leading dot and two dots in a row.
      EXPECT_TRUE(c == '.' && digit_before) << text;
      digit_before = false;
    }
  }
  // Rejects a version that is empty or ends in a dot.
  EXPECT_TRUE(digit_before) << text;
  EXPECT_EQ(numbers, 3) << text;
}

TEST(CommandLine, UsageNamesWhatAUserNeeds) {
  const std::string usage = usage_text();
  for (const char* needed :
       {"Usage: talmoren", "--help", "-h", "--version", "-V", "--printers", "LPT1", ".pdf", "NO87",
        "Exit status", "Ctrl-C", "Batch use", " | talmoren | cat"}) {
    EXPECT_NE(usage.find(needed), std::string::npos) << "missing: " << needed;
  }
  // The blanks on both sides keep " 1 " from being found inside " 130 " or " 141 ".
  for (const char* status : {" 0 ", " 1 ", " 2 ", " 130 ", " 141 ", " 128+n "}) {
    EXPECT_NE(usage.find(status), std::string::npos) << "exit status missing: " << status;
  }
}

TEST(CommandLine, UsageFitsEightyColumnsAndSendsNoControlBytes) {
  std::istringstream lines(usage_text());
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    EXPECT_LE(line.size(), 79U) << "line " << number << ": " << line;
    for (const char ch : line) {
      // Without the cast, a byte from 128 up would print as a negative number where char is
      // signed.
      const auto byte = static_cast<unsigned char>(ch);
      EXPECT_TRUE(byte >= 32 && byte < 127) << "line " << number << " byte " << int(byte);
    }
  }
  // getline drops the newline and also returns a last line that lacks one, so the loop cannot
  // tell.
  EXPECT_EQ(usage_text().back(), '\n');
}

}  // namespace
}  // namespace talmoren
