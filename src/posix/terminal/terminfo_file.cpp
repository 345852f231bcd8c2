#include "posix/terminal/terminfo_file.hpp"

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace talmoren {

namespace {

constexpr int legacy_magic = 0432;  // numbers of 16 bits
constexpr int wide_magic = 01036;   // numbers of 32 bits
// The largest file the library reads as an entry.
constexpr std::size_t largest_entry = 32768;
// A string's offset when the entry has it not, or cancels it.
constexpr int absent = -1;
constexpr int cancelled = -2;

int short_at(const std::string& bytes, std::size_t at) {
  return terminfo_short(bytes, at);
}

// The file's sections in order; one that would run past its end fails the
// whole read.
class Sections {
 public:
  explicit Sections(const std::string& bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool at_end() const { return at_ >= bytes_.size(); }
  // The offset of the next `n` bytes, passed over.
  std::size_t skip(std::size_t n) {
    if (!ok_ || n > bytes_.size() - at_) {
      ok_ = false;
      return at_;
    }
    const std::size_t start = at_;
    at_ += n;
    return start;
  }
  // A count or size of the header: never negative.
  std::size_t count() {
    const std::size_t at = skip(2);
    if (!ok_) return 0;
    const int n = short_at(bytes_, at);
    if (n < 0) ok_ = false;
    return ok_ ? static_cast<std::size_t>(n) : 0;
  }
  // Numbers and offsets begin on an even byte: a pad byte before them.
  void align() {
    if (at_ % 2 != 0) skip(1);
  }

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Whether the `count` string offsets at `offsets_at` all lie in a table of
// `size` bytes (or mark a string absent or cancelled) and the table ends
// with a NUL, so that every string in it ends there (the compiler of
// entries writes it so; an entry that does not is left to the library).
bool strings_fit(const std::string& bytes, std::size_t offsets_at, std::size_t count,
                 std::size_t table, std::size_t size) {
  if (size > 0 && bytes[table + size - 1] != '\0') return false;
  const int limit = static_cast<int>(size);
  for (std::size_t i = 0; i < count; ++i) {
    const int offset = short_at(bytes, offsets_at + 2 * i);
    if (offset != absent && offset != cancelled && (offset < 0 || offset >= limit)) return false;
  }
  return true;
}

// The `count` string offsets at `offsets_at` into a table of `size` bytes at
// `table`, as offsets in the file (-1 when absent or cancelled); false when
// they do not fit the table (strings_fit).
bool read_strings(const std::string& bytes, std::size_t offsets_at, std::size_t count,
                  std::size_t table, std::size_t size, std::vector<int>& out) {
  if (!strings_fit(bytes, offsets_at, count, table, size)) return false;
  out.resize(count);
  const int start = static_cast<int>(table);
  for (std::size_t i = 0; i < count; ++i) {
    const int offset = short_at(bytes, offsets_at + 2 * i);
    out[i] = offset < 0 ? -1 : start + offset;
  }
  return true;
}

// The extended part after the standard one: its header, booleans and
// numbers (passed over), the offsets of the strings' values and then of
// every name (booleans', numbers', strings'), and one table holding the
// values and after them the names.
bool read_extended(const std::string& bytes, Sections& in, std::size_t number_size,
                   CompiledEntry& entry) {
  in.align();
  const std::size_t booleans = in.count();
  const std::size_t numbers = in.count();
  const std::size_t strings = in.count();
  in.count();  // the items of the table: the values and names counted above
  const std::size_t table_size = in.count();
  in.skip(booleans);
  in.align();
  in.skip(numbers * number_size);
  const std::size_t names = booleans + numbers + strings;
  const std::size_t values_at = in.skip(strings * 2);
  const std::size_t names_at = in.skip(names * 2);
  const std::size_t table = in.skip(table_size);
  if (!in.ok()) return false;
  std::vector<int> values;
  if (!read_strings(bytes, values_at, strings, table, table_size, values)) return false;
  // The names begin after the values present, each ended by its NUL.
  std::size_t names_offset = 0;
  for (const int value : values) {
    if (value >= 0) names_offset += std::strlen(bytes.data() + value) + 1;
  }
  if (names_offset > table_size) return false;
  std::vector<int> name_offsets;
  if (!read_strings(bytes, names_at, names, table + names_offset, table_size - names_offset,
                    name_offsets)) {
    return false;
  }
  entry.extended.resize(strings);
  for (std::size_t j = 0; j < strings; ++j) {
    const int name = name_offsets[booleans + numbers + j];
    if (name < 0) return false;
    entry.extended[j] = {name, values[j]};
  }
  return true;
}

// A name the library takes as a file name in a folder of its first letter.
bool plain_name(std::string_view term) {
  if (term.empty() || term.size() > 128 || term.front() == '.') return false;
  for (const char c : term) {
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && c != '.' && c != '-' && c != '_' && c != '+') return false;
  }
  return true;
}

// A file read whole; one that cannot be opened is not there (the next
// folder is searched then), one larger than any entry is refused (left to
// the library).
enum class FileRead { read, not_there, refused };

FileRead read_file(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileRead::not_there;
  // Read into a buffer of the largest size plus one, never cleared first:
  // only the bytes read are copied out.
  std::array<char, largest_entry + 1> buffer;
  std::size_t got = 0;
  bool failed = false;
  while (got < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failed || got > largest_entry) return FileRead::refused;
  bytes.assign(buffer.data(), got);
  return FileRead::read;
}

}  // namespace

const char* CompiledEntry::extended_string(std::string_view name) const {
  for (const auto& [name_offset, value_offset] : extended) {
    if (string_at(name_offset) == name) return string_at(value_offset);
  }
  return nullptr;
}

std::optional<CompiledEntry> parse_compiled_entry(std::string bytes) {
  CompiledEntry entry;
  Sections in(bytes);
  const std::size_t magic = in.count();
  if (!in.ok() || (magic != legacy_magic && magic != wide_magic)) return std::nullopt;
  const std::size_t number_size = magic == wide_magic ? 4 : 2;
  const std::size_t names_size = in.count();
  const std::size_t booleans = in.count();
  const std::size_t numbers = in.count();
  const std::size_t strings = in.count();
  const std::size_t table_size = in.count();
  in.skip(names_size);
  const std::size_t booleans_at = in.skip(booleans);
  in.align();
  in.skip(numbers * number_size);
  const std::size_t strings_at = in.skip(strings * 2);
  const std::size_t table = in.skip(table_size);
  if (!in.ok()) return std::nullopt;
  entry.booleans.assign(bytes.begin() + static_cast<std::ptrdiff_t>(booleans_at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(booleans_at + booleans));
  if (!strings_fit(bytes, strings_at, strings, table, table_size)) return std::nullopt;
  entry.string_count = strings;
  entry.strings_at = strings_at;
  entry.table = table;
  if (!in.at_end() && !read_extended(bytes, in, number_size, entry)) return std::nullopt;
  // The offsets stay those of the moved bytes.
  entry.bytes = std::move(bytes);
  return entry;
}

namespace {

// Whether the folders searched are the plain ones (plain_terminfo_folders).
bool plain_folders() {
  if (std::getenv("TERMINFO") != nullptr || std::getenv("TERMINFO_DIRS") != nullptr) {
    return false;
  }
  // A program run with more rights than its user's reads no folder the
  // user names: the library's rule, left to it.
  return ::getauxval(AT_SECURE) == 0;
}

// The next of the library's own folders, taken off the front of `system`
// (the build machine's infocmp -D listed them, separated by colons); empty
// when none is left.
std::string_view next_system_folder(std::string_view& system) {
  while (!system.empty()) {
    const std::size_t end = std::min(system.find(':'), system.size());
    const std::string_view folder = system.substr(0, end);
    system.remove_prefix(std::min(end + 1, system.size()));
    if (!folder.empty()) return folder;
  }
  return {};
}

}  // namespace

std::optional<std::vector<std::string>> plain_terminfo_folders() {
  if (!plain_folders()) return std::nullopt;
  std::vector<std::string> folders;
  if (const char* home = std::getenv("HOME"); home != nullptr) {
    folders.push_back(std::string(home) + "/.terminfo");
  }
  std::string_view system = TALMOREN_TERMINFO_DIRS;
  for (std::string_view f = next_system_folder(system); !f.empty();
       f = next_system_folder(system)) {
    folders.emplace_back(f);
  }
  return folders;
}

std::optional<CompiledEntry> read_compiled_entry(std::string_view term) {
  if (!plain_name(term) || !plain_folders()) return std::nullopt;
  // The folders of plain_terminfo_folders in their order, each path made
  // in the one string, with no list of them built first.
  const char* home = std::getenv("HOME");
  std::string_view system = TALMOREN_TERMINFO_DIRS;
  std::string bytes;
  std::string path;
  for (bool first = true;; first = false) {
    if (first && home != nullptr) {
      path = home;
      path += "/.terminfo";
    } else {
      const std::string_view folder = next_system_folder(system);
      if (folder.empty()) break;
      path = folder;
    }
    path += '/';
    path += term.front();
    path += '/';
    path += term;
    switch (read_file(path, bytes)) {
      case FileRead::not_there:
        continue;
      case FileRead::refused:
        return std::nullopt;
      case FileRead::read:
        return parse_compiled_entry(std::move(bytes));
    }
  }
  return std::nullopt;
}

}  // namespace talmoren
