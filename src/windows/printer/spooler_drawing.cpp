// The pages of a printer of the spooler that are drawn through the
// graphics interface: a document of one page for each report, its lines
// placed on the cells of page_layout in a fixed-pitch font, each character
// at its column whatever the font's own width.
#include <vector>

#include "numbers/numeric.hpp"
#include "printer/page_fit.hpp"
#include "windows/printer/page_layout.hpp"
#include "windows/printer/spooler_printer.hpp"
#include "windows/printer/system_libraries.hpp"

namespace talmoren {

void WindowsSpoolerPrinter::open_drawing(const std::wstring& name) {
  DWORD error = 0;
  gdi_ = gdi_entries(error);
  if (gdi_ == nullptr) {
    close();
    fail(err::device_unavailable, "no graphics interface (" + words_of(error) + ")");
  }
  dc_ = gdi_->CreateDCW(L"WINSPOOL", name.c_str(), nullptr, nullptr);
  if (dc_ == nullptr) {
    error = ::GetLastError();
    close();
    fail(err::device_unavailable, words_of(error));
  }
}

void WindowsSpoolerPrinter::start_drawing() {
  DOCINFOW info{};
  info.cbSize = sizeof info;
  info.lpszDocName = L"talmoren report";
  if (gdi_->StartDocW(dc_, &info) <= 0) fail(err::device_unavailable, words_of(::GetLastError()));
  in_document_ = true;
  page_.clear();
  if (gdi_->StartPage(dc_) <= 0) fail(err::device_unavailable, words_of(::GetLastError()));
}

namespace {

PrintableArea printable_area(const GdiEntries& gdi, HDC dc) {
  PrintableArea area;
  area.width = gdi.GetDeviceCaps(dc, HORZRES);
  area.height = gdi.GetDeviceCaps(dc, VERTRES);
  area.dots_x = gdi.GetDeviceCaps(dc, LOGPIXELSX);
  area.dots_y = gdi.GetDeviceCaps(dc, LOGPIXELSY);
  area.offset_x = gdi.GetDeviceCaps(dc, PHYSICALOFFSETX);
  area.offset_y = gdi.GetDeviceCaps(dc, PHYSICALOFFSETY);
  area.sheet_width = gdi.GetDeviceCaps(dc, PHYSICALWIDTH);
  area.sheet_height = gdi.GetDeviceCaps(dc, PHYSICALHEIGHT);
  return area;
}

// Draws the lines on the cells; false when the interface refuses a line.
bool draw_lines(const GdiEntries& gdi, HDC dc, const TextLayout& layout,
                const std::vector<std::u16string>& lines) {
  const HFONT font =
      gdi.CreateFontW(layout.font_height, layout.font_width, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      FIXED_PITCH | FF_MODERN, L"Courier New");
  if (font == nullptr) return false;
  const HGDIOBJ before = gdi.SelectObject(dc, font);
  gdi.SetBkMode(dc, TRANSPARENT);
  std::vector<INT> advances(static_cast<std::size_t>(report_columns) * 2, layout.cell_width);
  bool drawn = true;
  for (std::size_t i = 0; i < lines.size() && drawn; ++i) {
    std::u16string line = lines[i];
    while (!line.empty() && line.back() == u' ') line.pop_back();
    if (line.empty()) continue;
    if (advances.size() < line.size()) advances.resize(line.size(), layout.cell_width);
    const int y = layout.top + static_cast<int>(i) * layout.line_pitch;
    // UTF-16 text: wchar_t is 16 bits wide on Windows.
    drawn = gdi.ExtTextOutW(dc, layout.left, y, 0, nullptr,
                            reinterpret_cast<const wchar_t*>(line.c_str()),
                            static_cast<UINT>(line.size()), advances.data()) != 0;
  }
  gdi.SelectObject(dc, before);
  gdi.DeleteObject(font);
  return drawn;
}

}  // namespace

// The page's lines on its sheet, then its end and the document's: the
// spooler prints it now.
void WindowsSpoolerPrinter::draw_page() {
  in_document_ = false;
  const std::vector<std::u16string> lines = page_text_lines(page_);
  const std::optional<TextLayout> layout =
      text_layout(printable_area(*gdi_, dc_), page_line_count(page_));
  page_.clear();
  if (!layout) {
    gdi_->EndPage(dc_);
    gdi_->EndDoc(dc_);
    fail(err::device_unavailable, "the printable area is too small for the page");
  }
  const bool drawn = draw_lines(*gdi_, dc_, *layout, lines);
  const DWORD draw_error = drawn ? 0 : ::GetLastError();
  const bool page_ended = gdi_->EndPage(dc_) > 0;
  const DWORD page_error = page_ended ? 0 : ::GetLastError();
  const bool document_ended = gdi_->EndDoc(dc_) > 0;
  if (!drawn) fail(error_number_of(draw_error), words_of(draw_error));
  if (!page_ended) fail(error_number_of(page_error), words_of(page_error));
  if (!document_ended) fail_with_last_error();
}

// A page cut short keeps what it has: it is drawn and its document ended.
void WindowsSpoolerPrinter::end_drawing() {
  if (dc_ == nullptr) return;
  if (in_document_) {
    // Closing reports nothing: the failure that cut the page short is the
    // one the run reports.
    const std::string failure = failure_;
    try {
      draw_page();
    } catch (const Fault&) {
      failure_ = failure;
    }
  }
  gdi_->DeleteDC(dc_);
  dc_ = nullptr;
}

}  // namespace talmoren
