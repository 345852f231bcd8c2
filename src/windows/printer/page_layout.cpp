#include "windows/printer/page_layout.hpp"

#include <algorithm>
#include <cstdint>

#include "printer/page_fit.hpp"
#include "screen/cp437.hpp"

namespace talmoren {

namespace {

// The margin of the text at one edge: what the quarter inch from the
// sheet's edge leaves beyond the part the printer cannot print.
int margin(int dots_per_inch, int unprintable) {
  const int quarter_inch = (dots_per_inch * least_margin_pt + 71) / 72;
  return std::max(0, quarter_inch - std::max(0, unprintable));
}

// Courier New's advance over its cell height (1229 / 2320 of its units).
constexpr int advance_units = 1229;
constexpr int cell_height_units = 2320;

}  // namespace

std::optional<TextLayout> text_layout(const PrintableArea& area, int lines) {
  lines = std::max(lines, report_lines);
  // The parts of the sheet the printer cannot print on its far edges; a
  // printer that reports no sheet is taken as even on both sides.
  const int right =
      area.sheet_width > 0 ? area.sheet_width - area.offset_x - area.width : area.offset_x;
  const int bottom =
      area.sheet_height > 0 ? area.sheet_height - area.offset_y - area.height : area.offset_y;
  int left = margin(area.dots_x, area.offset_x);
  int top = margin(area.dots_y, area.offset_y);
  int width = area.width - left - margin(area.dots_x, right);
  int height = area.height - top - margin(area.dots_y, bottom);
  if (width < report_columns || height < lines) {
    left = 0;
    top = 0;
    width = area.width;
    height = area.height;
  }
  if (width < report_columns || height < lines) return std::nullopt;
  TextLayout layout;
  layout.left = left;
  layout.top = top;
  layout.cell_width = width / report_columns;
  if (area.dots_x >= 10) layout.cell_width = std::min(layout.cell_width, area.dots_x / 10);
  layout.line_pitch = height / lines;
  if (area.dots_y >= 6) layout.line_pitch = std::min(layout.line_pitch, area.dots_y / 6);
  layout.font_height = layout.line_pitch;
  const long long advance_scaled = static_cast<long long>(layout.line_pitch) * advance_units;
  if (advance_scaled > static_cast<long long>(layout.cell_width) * cell_height_units)
    layout.font_width = layout.cell_width;
  return layout;
}

std::vector<std::u16string> page_text_lines(std::string_view page) {
  std::vector<std::u16string> lines;
  std::u16string line;
  for (const char ch : page) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (byte != '\r') {
      // Every glyph of the code page is in Unicode's first plane.
      line += static_cast<char16_t>(cp437_glyph(byte));
    }
  }
  if (!page.empty() && page.back() != '\n') lines.push_back(line);
  return lines;
}

}  // namespace talmoren
