#include "posix/printer/pdf_printer.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <hpdf.h>
#include <langinfo.h>
#include <locale.h>
#include <paper.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "numbers/numeric.hpp"

namespace talmoren {

namespace {

// The PDF library and libpaper, loaded when a PDF is first printed: a run
// that prints elsewhere, or not at all, loads neither.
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

#define TALMOREN_PAPER_ENTRIES(X) \
  X(paperdone)                    \
  X(paperinfo)                    \
  X(paperinit)                    \
  X(paperpsheight)                \
  X(paperpswidth)                 \
  X(systempapername)

// The name is the member's declarator here: it cannot be parenthesised.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define TALMOREN_POINTER(name) decltype(&::name) name = nullptr;
struct HpdfLibrary {
  TALMOREN_HPDF_ENTRIES(TALMOREN_POINTER)
};
struct PaperLibrary {
  TALMOREN_PAPER_ENTRIES(TALMOREN_POINTER)
};
#undef TALMOREN_POINTER

constexpr const char* hpdf_soname = "libhpdf-2.3.0.so";
// libpaper 2 keeps the interface of libpaper 1 under a new soname; a
// system has one or the other, and the newer is tried first.
constexpr std::array<const char*, 2> paper_sonames = {"libpaper.so.2", "libpaper.so.1"};

// Opens a library once; nullptr, with the loader's words in `failure`.
void* open_library(const char* soname, std::string& failure) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    failure = why != nullptr ? why : soname;
  }
  return handle;
}

#define TALMOREN_LOOKUP(name)                                                      \
  library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name)); \
  if (library.name == nullptr) {                                                   \
    failure = std::string(soname) + ": no " #name;                                 \
    return false;                                                                  \
  }

const HpdfLibrary& load_hpdf() {
  static HpdfLibrary library;
  static std::string failure;
  static const bool loaded = [] {
    const char* soname = hpdf_soname;
    void* handle = open_library(soname, failure);
    if (handle == nullptr) return false;
    TALMOREN_HPDF_ENTRIES(TALMOREN_LOOKUP)
    return true;
  }();
  if (!loaded) throw PrinterFailure{err::device_unavailable, failure};
  return library;
}

const PaperLibrary& load_paper() {
  static PaperLibrary library;
  static std::string failure;
  static const bool loaded = [] {
    const char* soname = paper_sonames.front();
    void* handle = nullptr;
    for (const char* name : paper_sonames) {
      soname = name;
      handle = open_library(soname, failure);
      if (handle != nullptr) break;
    }
    if (handle == nullptr) {
      // The loader's words for the last one, said of both.
      const std::string named = std::string(soname) + ": ";
      if (failure.starts_with(named)) failure.erase(0, named.size());
      failure = std::string(paper_sonames.front()) + " or " + paper_sonames.back() + ": " + failure;
      return false;
    }
    TALMOREN_PAPER_ENTRIES(TALMOREN_LOOKUP)
    return true;
  }();
  if (!loaded) throw PrinterFailure{err::device_unavailable, failure};
  return library;
}
#undef TALMOREN_LOOKUP

// Courier's advance and its ascender and descender, per point of type.
constexpr double courier_advance = 0.6;
constexpr double courier_ascent = 0.629;
constexpr double courier_descent = 0.157;
constexpr double least_leading = 1.15;
constexpr int page_lines = 66;
constexpr int page_columns = 80;

// The locale's paper (LC_PAPER, in millimetres): "a4" or "letter".
std::string locale_paper_name() {
  locale_t paper_locale = ::newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(nullptr));
  if (paper_locale == static_cast<locale_t>(nullptr)) return "a4";
  // glibc gives the size, a 32-bit number, in the place of the pointer: in
  // the first four bytes of the pointer's own storage, not as its value.
  const char* value = ::nl_langinfo_l(_NL_PAPER_WIDTH, paper_locale);
  std::uint32_t width = 0;
  static_assert(sizeof value >= sizeof width);
  std::memcpy(&width, &value, sizeof width);
  ::freelocale(paper_locale);
  return width == 216 ? "letter" : "a4";
}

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
bool draw_line(const HpdfLibrary& h, HPDF_Page page, const PdfLayout& layout, double y,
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

// The document of `pages` in PDF, or a reason it could not be made.
bool render(const std::vector<std::string>& pages, const PaperSize& paper, std::string& pdf,
            std::string& reason) {
  const HpdfLibrary& h = load_hpdf();
  HPDF_Doc doc = h.HPDF_New(nullptr, nullptr);
  if (doc == nullptr) {
    reason = "the PDF library could not start a document";
    return false;
  }
  bool ok = h.HPDF_SetCompressionMode(doc, HPDF_COMP_ALL) == HPDF_OK &&
            h.HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, "talmoren report") == HPDF_OK &&
            h.HPDF_SetInfoAttr(doc, HPDF_INFO_CREATOR, "talmoren") == HPDF_OK;
  HPDF_Font font = ok ? h.HPDF_GetFont(doc, "Courier", nullptr) : nullptr;
  ok = ok && font != nullptr;
  for (const std::string& page : pages) {
    for (const std::vector<std::string>& sheet : sheets_of(page)) {
      if (!ok) break;
      const PdfLayout layout =
          pdf_layout(paper.width, paper.height, static_cast<int>(sheet.size()));
      HPDF_Page p = h.HPDF_AddPage(doc);
      ok = p != nullptr &&
           h.HPDF_Page_SetWidth(p, static_cast<HPDF_REAL>(layout.width)) == HPDF_OK &&
           h.HPDF_Page_SetHeight(p, static_cast<HPDF_REAL>(layout.height)) == HPDF_OK &&
           h.HPDF_Page_BeginText(p) == HPDF_OK &&
           h.HPDF_Page_SetFontAndSize(p, font, static_cast<HPDF_REAL>(layout.font_size)) == HPDF_OK;
      for (std::size_t i = 0; ok && i < sheet.size(); ++i) {
        const double y = layout.first_baseline - static_cast<double>(i) * layout.leading;
        ok = draw_line(h, p, layout, y, sheet[i]);
      }
      ok = ok && h.HPDF_Page_EndText(p) == HPDF_OK;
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

// The file `path` names, its symbolic links followed (a relative link from
// the link's own folder), so that the page replaces the file the link
// points to and not the link. "" with the system's words in `error_words`
// when a link cannot be read or they go round.
std::string link_target(const std::string& path, std::string& error_words) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    std::string link(static_cast<std::size_t>(info.st_size) + 256, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
      error_words = std::strerror(n < 0 ? errno : ENAMETOOLONG);
      return "";
    }
    link.resize(static_cast<std::size_t>(n));
    const std::size_t slash = target.rfind('/');
    // A relative link is read from the folder of the link itself.
    if (link.empty() || link.front() == '/' || slash == std::string::npos) {
      target = link;
    } else {
      target.resize(slash + 1);
      target += link;
    }
  }
  error_words = std::strerror(ELOOP);
  return "";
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

PaperSize user_paper() {
  const PaperLibrary& p = load_paper();
  PaperSize paper;
  p.paperinit();
  char* name = p.systempapername();
  paper.name = name != nullptr ? name : locale_paper_name();
  std::free(name);
  const struct paper* info = p.paperinfo(paper.name.c_str());
  if (info != nullptr) {
    paper.width = p.paperpswidth(info);
    paper.height = p.paperpsheight(info);
  }
  p.paperdone();
  if (info == nullptr) {
    throw PrinterFailure{err::device_unavailable, "unknown paper size \"" + paper.name + "\""};
  }
  return paper;
}

PdfPrinter::~PdfPrinter() {
  close();
}

void PdfPrinter::open() {
  const std::string path = path_;
  open(path);
}

void PdfPrinter::open(const std::string& path) {
  close();
  pages_.clear();
  path_ = path;
  paper_ = user_paper();
  (void)load_hpdf();
  make_new_file();
}

// The new file: in the folder of the file the path names (so that it can
// take that file's name at once), hidden, with the user's umask. A name the
// file system cannot hold fails here, as the name of any printer file does
// at its opening: the device is unavailable.
void PdfPrinter::make_new_file() {
  std::string error_words;
  target_ = link_target(path_, error_words);
  if (target_.empty()) throw PrinterFailure{err::device_unavailable, error_words};
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  // The path's own name must fit the folder; the new one is short whatever
  // the path's is.
  const long name_max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (name_max > 0 && base.size() > static_cast<std::size_t>(name_max)) {
    throw PrinterFailure{err::device_unavailable, std::strerror(ENAMETOOLONG)};
  }
  const std::string stem = folder + ".talmoren-report." + std::to_string(::getpid());
  for (int n = 0;; ++n) {
    new_path_ = stem + "." + std::to_string(n);
    fd_ = ::open(new_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ >= 0) return;
    const int error = errno;
    if (error == EINTR || (error == EEXIST && n < 100)) continue;
    new_path_.clear();
    throw PrinterFailure{err::device_unavailable, std::strerror(error)};
  }
}

void PdfPrinter::remove_new_file() {
  if (fd_ >= 0) (void)::close(fd_);
  fd_ = -1;
  if (!new_path_.empty()) (void)::unlink(new_path_.c_str());
  new_path_.clear();
}

void PdfPrinter::write_byte(std::uint8_t byte) {
  if (!page_open_) {
    if (fd_ < 0) make_new_file();
    pages_.emplace_back();
    page_open_ = true;
  }
  pages_.back() += static_cast<char>(byte);
}

void PdfPrinter::end_page() {
  if (!page_open_) return;
  page_open_ = false;
  std::string pdf;
  std::string reason;
  if (!render(pages_, paper_, pdf, reason)) {
    pages_.pop_back();
    remove_new_file();
    throw PrinterFailure{err::device_io_error, reason};
  }
  std::size_t done = 0;
  while (done < pdf.size()) {
    const ssize_t n = ::write(fd_, pdf.data() + done, pdf.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      fail_page(n < 0 ? errno : EIO);
    }
  }
  if (::fsync(fd_) != 0) fail_page(errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) fail_page(errno);
  if (::rename(new_path_.c_str(), target_.c_str()) != 0) fail_page(errno);
  new_path_.clear();
}

// The page could not be written: the new file goes, the path keeps what
// it had.
void PdfPrinter::fail_page(int error) {
  pages_.pop_back();
  remove_new_file();
  throw PrinterFailure{write_error_number(error), std::strerror(error)};
}

void PdfPrinter::close() {
  page_open_ = false;
  remove_new_file();
}

}  // namespace talmoren
