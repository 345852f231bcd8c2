#include "printer/page_fit.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace talmoren {

namespace {

// Hundredths of a millimetre to whole points (1/72 in), to the nearest:
// page sizes are whole points in the printer descriptions.
double points(int hundredths_mm) {
  const double exact = hundredths_mm * 72.0 / 2540.0;
  // Halves away from zero, as round() does, without the maths library's
  // call (its symbol would be one more for the loader at every start):
  // x + 0.5 is exact for these sizes, and below one half the sum could
  // round up to 1.
  const double size = std::fabs(exact);
  const double nearest = size < 0.5 ? 0.0 : std::floor(size + 0.5);
  return std::copysign(nearest, exact);
}

// A margin in whole points, rounded up so that the text stays inside the
// printable area, and at least a quarter inch.
int margin_points(int hundredths_mm) {
  const int pt = static_cast<int>(std::ceil(hundredths_mm * 72.0 / 2540.0 - 1e-9));
  return pt < least_margin_pt ? least_margin_pt : pt;
}

// "6.61", "10": hundredths as the shortest decimal text.
std::string hundredths_text(int hundredths) {
  char text[32];
  if (hundredths % 100 == 0) {
    std::snprintf(text, sizeof text, "%d", hundredths / 100);
  } else if (hundredths % 10 == 0) {
    std::snprintf(text, sizeof text, "%d.%d", hundredths / 100, hundredths % 100 / 10);
  } else {
    std::snprintf(text, sizeof text, "%d.%02d", hundredths / 100, hundredths % 100);
  }
  return text;
}

// The least rate, in hundredths per inch and at least `usual`, at which
// `extent_pt` holds `cells`.
std::string least_rate(double extent_pt, int cells, int usual) {
  if (extent_pt <= 0) return hundredths_text(usual);
  int rate = static_cast<int>(std::ceil(cells * 72.0 * 100.0 / extent_pt));
  if (rate < usual) rate = usual;
  while (filter_cells(extent_pt, hundredths_text(rate)) < cells) ++rate;
  return hundredths_text(rate);
}

}  // namespace

int filter_cells(double extent_pt, const std::string& per_inch) {
  // The filter keeps the page's extents and the rates in single precision.
  const auto extent = static_cast<float>(extent_pt);
  const auto rate = static_cast<float>(std::atof(per_inch.c_str()));
  return static_cast<int>(static_cast<double>(extent) / 72.0 * static_cast<double>(rate));
}

int page_line_count(const std::string& page) {
  int lines = 0;
  for (const char ch : page) lines += ch == '\n' ? 1 : 0;
  return lines + (!page.empty() && page.back() != '\n' ? 1 : 0);
}

std::vector<JobOption> page_fit_options(const MediaArea& media, int lines) {
  if (media.width <= 0 || media.length <= 0) return {};
  if (lines < report_lines) lines = report_lines;
  const int left = margin_points(media.left);
  const int right = margin_points(media.right);
  const int top = margin_points(media.top);
  const int bottom = margin_points(media.bottom);
  const double height = points(media.length) - top - bottom;
  const double width = points(media.width) - left - right;
  return {{"lpi", least_rate(height, lines, 600)}, {"cpi", least_rate(width, report_columns, 1000)},
          {"page-left", std::to_string(left)},     {"page-right", std::to_string(right)},
          {"page-top", std::to_string(top)},       {"page-bottom", std::to_string(bottom)}};
}

}  // namespace talmoren
