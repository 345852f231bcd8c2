// The PDF sheets drawn through the table of libharu's entries, here filled
// from the library linked into the test, without compression, so that the
// page's drawing can be read in the file.
#include "pdf/pdf_page.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace talmoren {
namespace {

HpdfEntries linked_entries() {
  HpdfEntries h;
#define TALMOREN_LINKED(name) h.name = &::name;
  TALMOREN_HPDF_ENTRIES(TALMOREN_LINKED)
#undef TALMOREN_LINKED
  h.compression = HPDF_COMP_NONE;
  return h;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// The sheets of a document: its page objects, not the page tree.
std::size_t sheets(const std::string& pdf) {
  return count(pdf, "/Type /Page\n") + count(pdf, "/Type /Page ") + count(pdf, "/Type /Page/");
}

std::string page_of(int lines, const std::string& line) {
  std::string page;
  for (int i = 0; i < lines; ++i) page += line + "\r\n";
  return page;
}

const PaperSize letter{"letter", 612, 792};

TEST(RenderPdf, EachPageOneSheetOfItsPaper) {
  std::string pdf;
  std::string reason;
  ASSERT_TRUE(
      render_pdf(linked_entries(), {page_of(66, "A"), page_of(69, "B")}, letter, pdf, reason))
      << reason;
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_EQ(sheets(pdf), 2u);
  EXPECT_EQ(count(pdf, "/MediaBox [ 0 0 612 792 ]"), 2u);
  EXPECT_EQ(count(pdf, "(A) Tj"), 66u);
  EXPECT_EQ(count(pdf, "(B) Tj"), 69u);
  EXPECT_EQ(count(pdf, "/BaseFont /Courier"), 1u);
}

TEST(RenderPdf, RunsAtTheirColumnsAndBytesOutsideAsciiShownAsQuestionMarks) {
  std::string pdf;
  std::string reason;
  ASSERT_TRUE(render_pdf(linked_entries(), {"WIND  LOAD\r\nT\xe9\x01S\r\n"}, letter, pdf, reason))
      << reason;
  EXPECT_EQ(count(pdf, "(WIND) Tj"), 1u);
  EXPECT_EQ(count(pdf, "(LOAD) Tj"), 1u);
  EXPECT_EQ(count(pdf, "(T??S) Tj"), 1u);
}

TEST(RenderPdf, AFormFeedStartsASheet) {
  std::string pdf;
  std::string reason;
  ASSERT_TRUE(render_pdf(linked_entries(), {"ONE\r\n\fTWO\r\n\f"}, letter, pdf, reason)) << reason;
  EXPECT_EQ(sheets(pdf), 2u);
}

TEST(RenderPdf, ALibraryThatCannotStartADocumentIsSaid) {
  HpdfEntries h = linked_entries();
  h.HPDF_New = [](HPDF_Error_Handler, void*) -> HPDF_Doc { return nullptr; };
  std::string pdf;
  std::string reason;
  EXPECT_FALSE(render_pdf(h, {"A\r\n"}, letter, pdf, reason));
  EXPECT_EQ(reason, "the PDF library could not start a document");
}

// A compression the library refuses, as one built without it refuses any.
TEST(RenderPdf, ARefusalOfTheLibraryFailsThePage) {
  HpdfEntries h = linked_entries();
  h.compression = 0x100;
  std::string pdf;
  std::string reason;
  EXPECT_FALSE(render_pdf(h, {"A\r\n"}, letter, pdf, reason));
  EXPECT_EQ(reason, "the PDF library could not make the page");
}

}  // namespace
}  // namespace talmoren
