#include "pdf/pdf_page.hpp"

#include <algorithm>
#include <cstddef>

namespace talmoren {

namespace {

// Courier's advance and its ascender and descender, per point of type.
constexpr double courier_advance = 0.6;
constexpr double courier_ascent = 0.629;
constexpr double courier_descent = 0.157;
constexpr double least_leading = 1.15;
constexpr int page_lines = 66;
constexpr int page_columns = 80;

// The page's bytes as lines: a carriage return is dropped, a line feed
// ends a line, a form feed the sheet; a character outside printable ASCII
// is shown as '?'. Every line up to a form feed goes on one sheet.
std::vector<std::vector<std::string>> sheets_of(const std::string& page) {
  std::vector<std::vector<std::string>> sheets(1);
  std::string line;
  const auto end_line = [&] {
    sheets.back().push_back(line);
    line.clear();
  };
  for (const char ch : page) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte == '\r') continue;
    if (byte == '\n') {
      end_line();
    } else if (byte == '\f') {
      if (!line.empty()) end_line();
      sheets.emplace_back();
    } else {
      line += byte >= 0x20 && byte < 0x7f ? ch : '?';
    }
  }
  if (!line.empty()) end_line();
  while (sheets.size() > 1 && sheets.back().empty()) sheets.pop_back();
  return sheets;
}

// One line at its baseline `y`: each run of characters other than blanks
// is set at its own column, so that a reader of the PDF finds every blank
// where it was.
bool draw_line(const HpdfEntries& h, HPDF_Page page, const PdfLayout& layout, double y,
               const std::string& line) {
  const double advance = courier_advance * layout.font_size;
  std::size_t start = 0;
  while ((start = line.find_first_not_of(' ', start)) != std::string::npos) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    const std::string run = line.substr(start, end - start);
    const double x = layout.left + static_cast<double>(start) * advance;
    if (h.HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y),
                            run.c_str()) != HPDF_OK) {
      return false;
    }
    start = end;
  }
  return true;
}

// One sheet of lines on a new page of `doc`.
bool draw_sheet(const HpdfEntries& h, HPDF_Doc doc, HPDF_Font font, const PaperSize& paper,
                const std::vector<std::string>& sheet) {
  const PdfLayout layout = pdf_layout(paper.width, paper.height, static_cast<int>(sheet.size()));
  HPDF_Page p = h.HPDF_AddPage(doc);
  bool ok =
      p != nullptr && h.HPDF_Page_SetWidth(p, static_cast<HPDF_REAL>(layout.width)) == HPDF_OK &&
      h.HPDF_Page_SetHeight(p, static_cast<HPDF_REAL>(layout.height)) == HPDF_OK &&
      h.HPDF_Page_BeginText(p) == HPDF_OK &&
      h.HPDF_Page_SetFontAndSize(p, font, static_cast<HPDF_REAL>(layout.font_size)) == HPDF_OK;
  for (std::size_t i = 0; ok && i < sheet.size(); ++i) {
    const double y = layout.first_baseline - static_cast<double>(i) * layout.leading;
    ok = draw_line(h, p, layout, y, sheet[i]);
  }
  return ok && h.HPDF_Page_EndText(p) == HPDF_OK;
}

}  // namespace

PdfLayout pdf_layout(double width, double height, int lines) {
  if (lines < page_lines) lines = page_lines;
  PdfLayout layout;
  layout.width = width;
  layout.height = height;
  const double text_width = width - 2 * pdf_margin_pt;
  const double text_height = height - 2 * pdf_margin_pt;
  // The first line's ascender and the last line's descender stay inside
  // the margins too; the lines are at least 1.15 times the type apart.
  const double extent = courier_ascent + courier_descent;
  const double by_height = text_height / ((lines - 1) * least_leading + extent);
  const double by_width = text_width / (page_columns * courier_advance);
  layout.font_size = std::min({by_height, by_width, pdf_largest_font_pt});
  layout.leading = (text_height - extent * layout.font_size) / (lines - 1);
  layout.left = pdf_margin_pt;
  layout.first_baseline = height - pdf_margin_pt - courier_ascent * layout.font_size;
  return layout;
}

bool render_pdf(const HpdfEntries& h, const std::vector<std::string>& pages, const PaperSize& paper,
                std::string& pdf, std::string& reason) {
  HPDF_Doc doc = h.HPDF_New(nullptr, nullptr);
  if (doc == nullptr) {
    reason = "the PDF library could not start a document";
    return false;
  }
  // A document starts uncompressed; a library built without compression
  // refuses to be asked for any.
  bool ok = (h.compression == HPDF_COMP_NONE ||
             h.HPDF_SetCompressionMode(doc, h.compression) == HPDF_OK) &&
            h.HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, "talmoren report") == HPDF_OK &&
            h.HPDF_SetInfoAttr(doc, HPDF_INFO_CREATOR, "talmoren") == HPDF_OK;
  HPDF_Font font = ok ? h.HPDF_GetFont(doc, "Courier", nullptr) : nullptr;
  ok = ok && font != nullptr;
  for (const std::string& page : pages) {
    for (const std::vector<std::string>& sheet : sheets_of(page)) {
      ok = ok && draw_sheet(h, doc, font, paper, sheet);
    }
  }
  ok = ok && h.HPDF_SaveToStream(doc) == HPDF_OK;
  if (ok) {
    pdf.assign(h.HPDF_GetStreamSize(doc), '\0');
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(pdf.size());
    const HPDF_STATUS read =
        h.HPDF_ReadFromStream(doc, reinterpret_cast<HPDF_BYTE*>(pdf.data()), &size);
    ok = (read == HPDF_OK || read == HPDF_STREAM_EOF) && size == pdf.size();
  }
  h.HPDF_Free(doc);
  if (!ok) reason = "the PDF library could not make the page";
  return ok;
}

}  // namespace talmoren
