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

const HpdfEntries& load_hpdf() {
  static HpdfEntries library;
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
  if (!render_pdf(load_hpdf(), pages_, paper_, pdf, reason)) {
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
