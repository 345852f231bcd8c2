#include "windows/printer/page_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "printer/page_fit.hpp"

namespace talmoren {
namespace {

struct LayoutCase {
  std::string_view name;
  PrintableArea area;
  int lines;
  TextLayout layout;
};

// Every line and column inside the printable area.
void expect_inside(const PrintableArea& area, int lines, const TextLayout& l,
                   std::string_view name) {
  EXPECT_GE(l.left, 0) << name;
  EXPECT_GE(l.top, 0) << name;
  EXPECT_LE(l.left + 80 * l.cell_width, area.width) << name;
  EXPECT_LE(l.top + std::max(lines, 66) * l.line_pitch, area.height) << name;
  EXPECT_GE(l.cell_width, 1) << name;
  EXPECT_GE(l.line_pitch, 1) << name;
  EXPECT_LE(l.font_width, l.cell_width) << name;
}

TEST(TextLayout, AllLinesAndColumnsFitThePrintableArea) {
  // width, height, dots x/y, offset x/y, sheet width/height
  const PrintableArea a4_600{4761, 6816, 600, 600, 100, 100, 4961, 7016};
  const PrintableArea letter_300{2450, 3200, 300, 300, 50, 50, 2550, 3300};
  const PrintableArea letter_72{576, 756, 72, 72, 18, 18, 612, 792};
  const PrintableArea borderless_a4{2480, 3508, 300, 300, 0, 0, 2480, 3508};
  const PrintableArea label_203{406, 609, 203, 203, 0, 0, 406, 609};
  const PrintableArea no_sheet{2400, 3150, 300, 300, 75, 75, 0, 0};
  const PrintableArea tiny{100, 70, 300, 300, 0, 0, 100, 70};
  const LayoutCase cases[] = {
      // A4 leaves room for 6 lines per inch at 66 lines, not at 69; its
      // width holds 80 columns only below 10 per inch.
      {"A4 at 600 dpi, 66 lines", a4_600, 66, {50, 50, 58, 100, 100, 0}},
      {"A4 at 600 dpi, 69 lines", a4_600, 69, {50, 50, 58, 97, 97, 0}},
      {"A4 at 600 dpi, fewer lines are 66", a4_600, 10, {50, 50, 58, 100, 100, 0}},
      // Letter: 10 per inch across, fewer than 6 lines per inch down.
      {"Letter at 300 dpi, 66 lines", letter_300, 66, {25, 25, 30, 47, 47, 0}},
      {"Letter at 300 dpi, 69 lines", letter_300, 69, {25, 25, 30, 45, 45, 0}},
      {"Letter at 72 dpi, 68 lines", letter_72, 68, {0, 0, 7, 11, 11, 0}},
      // The printer prints to the edge: the quarter inch is the text's own.
      {"borderless A4 at 300 dpi", borderless_a4, 67, {75, 75, 29, 50, 50, 0}},
      // A small sheet: lines so close that the font's own width would not
      // fit a column, so the font is narrowed to the cell.
      {"label at 203 dpi", label_203, 69, {51, 51, 3, 7, 7, 3}},
      {"no sheet reported", no_sheet, 66, {0, 0, 30, 47, 47, 0}},
      // Too small for the margins: the whole printable area, a unit a cell.
      {"tiny area", tiny, 69, {0, 0, 1, 1, 1, 0}},
  };
  for (const LayoutCase& c : cases) {
    const std::optional<TextLayout> got = text_layout(c.area, c.lines);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->left, c.layout.left) << c.name;
    EXPECT_EQ(got->top, c.layout.top) << c.name;
    EXPECT_EQ(got->cell_width, c.layout.cell_width) << c.name;
    EXPECT_EQ(got->line_pitch, c.layout.line_pitch) << c.name;
    EXPECT_EQ(got->font_height, c.layout.font_height) << c.name;
    EXPECT_EQ(got->font_width, c.layout.font_width) << c.name;
    expect_inside(c.area, c.lines, *got, c.name);
  }
}

TEST(TextLayout, NoneWhereTheAreaHasLessThanAUnitForEachCell) {
  EXPECT_FALSE(text_layout({79, 3000, 300, 300, 0, 0, 79, 3000}, 66));
  EXPECT_FALSE(text_layout({2400, 65, 300, 300, 0, 0, 2400, 65}, 66));
  EXPECT_FALSE(text_layout({2400, 68, 300, 300, 0, 0, 2400, 68}, 69));
  EXPECT_FALSE(text_layout({}, 66));
  EXPECT_TRUE(text_layout({80, 69, 300, 300, 0, 0, 80, 69}, 69));
}

TEST(PageTextLines, LinesAsTheScreenShowsTheirBytes) {
  const std::string page = std::string("AB 12\r\n\r\n") + "\x01\xb3\xe1\xdb" + '\0' + "\r\n" + "C";
  const std::vector<std::u16string> lines = page_text_lines(page);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], u"AB 12");
  EXPECT_EQ(lines[1], u"");
  EXPECT_EQ(lines[2], u"\u263a\u2502\u00df\u2588 ");
  EXPECT_EQ(lines[3], u"C");
  EXPECT_EQ(static_cast<int>(lines.size()), page_line_count(page));
}

TEST(PageTextLines, AnEightyColumnLineAndItsBreakAreTwoLines) {
  // The channel's break at column 80 and the line's own end.
  const std::string page = std::string(80, 'x') + "\r\n\r\n" + "next\r\n";
  const std::vector<std::u16string> lines = page_text_lines(page);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::u16string(80, u'x'));
  EXPECT_EQ(lines[1], u"");
  EXPECT_EQ(lines[2], u"next");
  EXPECT_EQ(static_cast<int>(lines.size()), page_line_count(page));
  EXPECT_TRUE(page_text_lines("").empty());
}

}  // namespace
}  // namespace talmoren
