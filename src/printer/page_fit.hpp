// The job options that make the 80-column report of 66 to 69 lines fill one
// sheet of a page printer: the print service's text filter sets its lines
// and columns from the lines and characters per inch and the page margins it
// is given, and at its own 6 lines per inch 66 lines are longer than the
// printable height of Letter or A4 (the rest spills onto a second sheet).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace talmoren {

// A sheet as the service reports its default media: the size and the
// margins of the printable area, in hundredths of a millimetre.
struct MediaArea {
  int width = 0;
  int length = 0;
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

using JobOption = std::pair<std::string, std::string>;

// The lines and columns of a report: 66 lines, and one more for each line
// that reaches column 80 (the break there and the line's own end).
constexpr int report_lines = 66;
constexpr int report_columns = 80;
// The margin kept where the sheet reports a smaller one (a borderless
// printer): a quarter inch, in points.
constexpr int least_margin_pt = 18;

// "lpi", "cpi" and the four "page-..." margins (in points) for a page of
// `lines` lines (at least report_lines) on `media`: the margins are the
// printable area's, at least a quarter inch; the lines and characters per
// inch are the usual 6 and 10 where the page fits at them, else the least,
// in hundredths, at which the text filter makes room for every line and
// column. None for a sheet of no size (a raw or continuous-form printer
// reports none): it gets the bytes unchanged.
std::vector<JobOption> page_fit_options(const MediaArea& media, int lines);

// The lines of a page's bytes: its line feeds, and a last line without one.
int page_line_count(const std::string& page);

// The lines (or columns) a text filter makes of `extent_pt` points at
// `per_inch` given as text, in its own arithmetic (single-precision
// extents and rates, truncated).
int filter_cells(double extent_pt, const std::string& per_inch);

}  // namespace talmoren
