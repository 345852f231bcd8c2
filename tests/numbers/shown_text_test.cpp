#include "numbers/shown_text.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace talmoren {
namespace {

struct ShownCase {
  const char* name;
  std::string text;
  std::string shown;

  // gtest prints the case by its name, the same in every build (and in the
  // name of the test that CTest gives it), not by its object's bytes.
  friend void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }
};

class ShownText : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownText, LeavesOnlyPrintableAscii) {
  const ShownCase& c = GetParam();
  EXPECT_EQ(shown_text(c.text), c.shown);
}

// The backslash is escaped too, so a literal \x1B in the input stays distinct from a real escape
// byte. NulByte passes its length because a plain literal would end at the NUL, and the split
// literal keeps 31 out of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Table, ShownText,
    ::testing::Values(ShownCase{"Plain", "Office_Laser /dev/lp0 \"x\"",
                                "Office_Laser /dev/lp0 \"x\""},
                      ShownCase{"Empty", "", ""},
                      ShownCase{"TitleAndColour", "report\x1b]0;pwned\a\x1b[31mRED",
                                "report\\x1B]0;pwned\\x07\\x1B[31mRED"},
                      ShownCase{"LineEnds", "a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
                      ShownCase{"NulByte", std::string("a\0b", 3), "a\\x00b"},
                      ShownCase{"Delete", "a\x7f", "a\\x7F"},
                      ShownCase{"EightBitControlAndUtf8",
                                "\x9b"
                                "31m B\xc3\xbcro",
                                "\\x9B31m B\\xC3\\xBCro"},
                      ShownCase{"BackslashItself", "a\\x1B", "a\\x5Cx1B"},
                      ShownCase{"EdgesOfPrintable", " ~\x1f", " ~\\x1F"}),
    [](const ::testing::TestParamInfo<ShownCase>& case_info) { return case_info.param.name; });

}  // namespace
}  // namespace talmoren
