// Paper by name and by the system's paper number, for a platform without a
// paper library.
#include "pdf/paper.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace talmoren {
namespace {

// Sizes are in points, 72 to the inch: A4 is 210 mm wide, and 210 / 25.4 * 72 = 595.275591. The
// comparison is exact, so the six decimals must match paper_named's own values.
TEST(PaperNamed, TheSizesOfTheNamedSheets) {
  struct Case {
    std::string_view name;
    // The name the result carries: lower case, whatever the case asked for.
    std::string_view found;
    double width;
    double height;
  };
  const Case cases[] = {
      {"a4", "a4", 595.275591, 841.889764},  {"A4", "a4", 595.275591, 841.889764},
      {"Letter", "letter", 612, 792},        {"LEGAL", "legal", 612, 1008},
      {"executive", "executive", 522, 756},  {"a5", "a5", 419.527559, 595.275591},
      {"a3", "a3", 841.889764, 1190.551181}, {"ledger", "ledger", 1224, 792},
  };
  for (const Case& c : cases) {
    const auto paper = paper_named(c.name);
    // Fatal, because the next lines dereference the optional.
    ASSERT_TRUE(paper.has_value()) << c.name;
    EXPECT_EQ(paper->name, c.found);
    EXPECT_EQ(paper->width, c.width) << c.name;
    EXPECT_EQ(paper->height, c.height) << c.name;
  }
}

TEST(PaperNamed, AnUnknownNameIsNone) {
  // Near misses: the whole name has to match, so neither a prefix, an extra character nor a
  // trailing blank finds a sheet.
  for (const std::string_view name : {"", "a44", "lette", "a4 ", "A"}) {
    EXPECT_FALSE(paper_named(name).has_value()) << "[" << name << "]";
  }
}

TEST(PaperNameOfCode, TheSystemsPaperNumbers) {
  const std::pair<unsigned, std::string_view> cases[] = {
      {1, "letter"}, {5, "legal"}, {7, "executive"}, {8, "a3"},   {9, "a4"},
      {11, "a5"},    {0, "a4"},    {12, "a4"},       {999, "a4"},
  };
  for (const auto& [code, name] : cases) {
    EXPECT_EQ(paper_name_of_code(code), name) << code;
    // Every name given for a number, the a4 for 0, 12 and 999 included, must be one that
    // paper_named knows.
    EXPECT_TRUE(paper_named(paper_name_of_code(code)).has_value()) << code;
  }
}

}  // namespace
}  // namespace talmoren
