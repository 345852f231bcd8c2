// A PDF file of report sheets: each page of the printer as one sheet of
// monospaced text on the user's paper, inside half-inch margins, as real
// text, however many lines it has. The drawing is the same on every
// platform; libharu's entries reach it through a table that each platform
// fills (loaded at first use, or linked in).
#pragma once

#include <hpdf.h>

#include <string>
#include <vector>

namespace talmoren {

// The sheet and the text's place on it, in points (1/72 in).
struct PdfLayout {
  double width = 0;
  double height = 0;
  double font_size = 0;
  double leading = 0;         // from one line's baseline to the next
  double left = 0;            // where each line begins
  double first_baseline = 0;  // the first line's baseline, from the bottom
};

// The margin all round, and the largest type used on a tall sheet.
constexpr double pdf_margin_pt = 36;
constexpr double pdf_largest_font_pt = 12;

// `lines` lines (at least 66) of 80 columns of Courier inside the margins
// of a `width` x `height` sheet: the type as large as both allow (at most
// 12 pt), the lines spread over the height.
PdfLayout pdf_layout(double width, double height, int lines = 66);

// A sheet of paper: its name and size in points.
struct PaperSize {
  std::string name;
  double width = 0;
  double height = 0;
};

// The entries of libharu that the drawing calls.
#define TALMOREN_HPDF_ENTRIES(X) \
  X(HPDF_AddPage)                \
  X(HPDF_Free)                   \
  X(HPDF_GetFont)                \
  X(HPDF_GetStreamSize)          \
  X(HPDF_New)                    \
  X(HPDF_Page_BeginText)         \
  X(HPDF_Page_EndText)           \
  X(HPDF_Page_SetFontAndSize)    \
  X(HPDF_Page_SetHeight)         \
  X(HPDF_Page_SetWidth)          \
  X(HPDF_Page_TextOut)           \
  X(HPDF_ReadFromStream)         \
  X(HPDF_SaveToStream)           \
  X(HPDF_SetCompressionMode)     \
  X(HPDF_SetInfoAttr)

// The name is the member's declarator here: it cannot be parenthesised.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define TALMOREN_HPDF_POINTER(name) decltype(&::name) name = nullptr;
struct HpdfEntries {
  TALMOREN_HPDF_ENTRIES(TALMOREN_HPDF_POINTER)
  // What the library compresses: HPDF_COMP_ALL, or HPDF_COMP_NONE (never
  // asked for) for a library built without compression.
  HPDF_UINT compression = HPDF_COMP_ALL;
};
#undef TALMOREN_HPDF_POINTER

// The document of `pages` (each page's bytes as the printer got them) in
// PDF, or false with the reason it could not be made. A carriage return is
// dropped, a line feed ends a line, a form feed the sheet; a character
// outside printable ASCII is shown as '?'.
bool render_pdf(const HpdfEntries& h, const std::vector<std::string>& pages, const PaperSize& paper,
                std::string& pdf, std::string& reason);

}  // namespace talmoren
