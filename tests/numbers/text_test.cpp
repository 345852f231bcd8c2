// Tests of the text operations: upper case for a-z only, comparison of
// exact bytes.
#include "numbers/text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "case_names.hpp"

namespace talmoren {
namespace {

using testing::quoted_input;

TEST(UpperCase, RaisesOnlyTheLettersAToZ) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"abcxyz", "ABCXYZ"},
      {"p", "P"},
      {"MiXeD 12!", "MIXED 12!"},
      // The neighbours of the letter ranges stay.
      {"`{@[", "`{@["},
      // Codes 128 to 255 stay, accented letters included.
      {std::string("\x80\xE1\xE9\xFF", 4), std::string("\x80\xE1\xE9\xFF", 4)},
      {std::string("a\0z", 3), std::string("A\0Z", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(upper_case(c.input), c.expected) << quoted_input(c.input);
}

TEST(TextEquals, ComparesExactBytes) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {"Y", "Y", true},
      {"Y", "y", false},
      {"Y ", "Y", false},
      {"", "", true},
      {"", " ", false},
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
      {std::string("a\0b", 3), "a", false},
      {"\xE1", "\xE1", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_equals(c.a, c.b), c.equal) << quoted_input(c.a) << " " << quoted_input(c.b);
    EXPECT_EQ(text_equals(c.b, c.a), c.equal) << quoted_input(c.b) << " " << quoted_input(c.a);
  }
}

}  // namespace
}  // namespace talmoren
