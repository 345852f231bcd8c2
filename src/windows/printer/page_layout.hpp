// A report page drawn on a sheet through the graphics interface: where its
// lines and columns go in the printable area a printer reports, and the
// page's bytes as the text of its lines. Platform-free: built and tested on
// every machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmoren {

// What a printer's device context reports of its sheet (GetDeviceCaps), in
// device units.
struct PrintableArea {
  int width = 0;         // HORZRES: the printable area
  int height = 0;        // VERTRES
  int dots_x = 0;        // LOGPIXELSX: device units per inch
  int dots_y = 0;        // LOGPIXELSY
  int offset_x = 0;      // PHYSICALOFFSETX: the printable area's corner from the sheet's
  int offset_y = 0;      // PHYSICALOFFSETY
  int sheet_width = 0;   // PHYSICALWIDTH; 0 when the printer reports none
  int sheet_height = 0;  // PHYSICALHEIGHT
};

// The page's cells in the printable area, in device units from its corner.
struct TextLayout {
  int left = 0;        // the first column's left edge
  int top = 0;         // the first line's top
  int cell_width = 0;  // from one column to the next
  int line_pitch = 0;  // from one line to the next
  // The font: its cell height (ascent and descent, so lines never meet) is
  // the line pitch; its character width is its own (0) where that fits a
  // cell, else the cell's width.
  int font_height = 0;
  int font_width = 0;
};

// The layout of a page of `lines` lines (at least the report's 66) and the
// printer's 80 columns. The text keeps a quarter inch from the sheet's
// edges where the printable area leaves room for it, else uses the whole
// printable area; it is set at the usual 10 characters and 6 lines per inch
// where they fit, else at the most that fit. None when the printable area
// has less than one device unit for each cell.
std::optional<TextLayout> text_layout(const PrintableArea& area, int lines);

// The page's lines as the screen shows their bytes (code page 437): a line
// feed ends a line, a carriage return is dropped, and a last line without a
// line feed is a line too.
std::vector<std::u16string> page_text_lines(std::string_view page);

}  // namespace talmoren
