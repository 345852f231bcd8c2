/*
 * Sorts the text of LPT1 into a kind of printer by its form, and builds the name under which a
 * device is opened. windows_printer_kind() runs its tests from the most specific form to the
 * least, and the first that matches decides. Both public functions share is_device_name(), so a
 * bare port name sorted as a device is also the one given the device prefix. Nothing here asks the
 * system: whether a file exists is passed in by the caller.
 */
#include "windows/printer/printer_kind.hpp"

#include <array>
#include <cctype>

namespace talmoren {

namespace {

char lower(char ch) {
  // The cast matters because tolower is undefined for negative values, which a plain char holds
  // for bytes above 127.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
}

// Only the text is lowered, so `ending` must be given in lower case.
bool ends_with_ignoring_case(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    if (lower(tail[i]) != ending[i]) return false;
  }
  return true;
}

// The name without the colon that may close a device name.
std::string_view without_colon(std::string_view name) {
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  return name;
}

// LPT1..LPT9, COM1..COM9, PRN or AUX, in any case.
bool is_device_name(std::string_view name) {
  name = without_colon(name);
  std::string word;
  for (const char ch : name) word += lower(ch);
  if (word == "prn" || word == "aux") return true;
  // The length test comes first so that word[3] exists; "lpt10" and "com0" are not device names.
  return word.size() == 4 && (word.starts_with("lpt") || word.starts_with("com")) &&
         word[3] >= '1' && word[3] <= '9';
}

bool is_separator(char ch) {
  return ch == '\\' || ch == '/';
}

// "\\.\NAME", or a share "\\server\share" (a trailing separator allowed):
// two leading separators, then a server and a share and nothing further.
bool is_device_path(std::string_view path) {
  if (path.size() < 3 || !is_separator(path[0]) || !is_separator(path[1])) return false;
  // More than four characters means that a name follows the "\\.\" prefix.
  if (path[2] == '.' && path.size() > 4 && is_separator(path[3])) return true;
  // A "\\?\" path is left to the later tests, where its separators make it a file unless it ends
  // in .pdf.
  if (path[2] == '?') return false;
  std::string_view rest = path.substr(2);
  if (!rest.empty() && is_separator(rest.back())) rest.remove_suffix(1);
  int parts = 0;
  std::size_t start = 0;
  // Using <= lets the pass after a final separator see an empty part. "\\server\share" counts 2
  // parts, "\\server" 1, and "\\server\\" fails on its empty share.
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    if (end == start) return false;  // an empty server or share
    ++parts;
    start = end + 1;
  }
  return parts == 2;
}

}  // namespace

WindowsPrinterKind windows_printer_kind(std::string_view lpt1, bool names_existing_file) {
  if (lpt1.empty()) return WindowsPrinterKind::default_printer;
  // Tested before the endings, so a share such as "\\server\a.pdf" is a device and not a PDF file.
  if (is_device_name(lpt1) || is_device_path(lpt1)) return WindowsPrinterKind::device;
  if (ends_with_ignoring_case(lpt1, ".pdf")) return WindowsPrinterKind::pdf;
  if (names_existing_file) return WindowsPrinterKind::file;
  if (lpt1.find_first_of("\\/") != std::string_view::npos) return WindowsPrinterKind::file;
  // Catches a drive without a separator, as in "C:report"; "lpt1:" was already taken as a device.
  if (lpt1.size() >= 2 && lpt1[1] == ':') return WindowsPrinterKind::file;
  constexpr std::array<std::string_view, 2> file_endings{".prn", ".txt"};
  for (const std::string_view ending : file_endings) {
    if (ends_with_ignoring_case(lpt1, ending)) return WindowsPrinterKind::file;
  }
  return WindowsPrinterKind::named_printer;
}

std::string windows_device_path(std::string_view lpt1) {
  if (is_device_name(lpt1)) {
    std::string path = "\\\\.\\";
    for (const char ch : without_colon(lpt1))
      path += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return path;
  }
  return std::string(lpt1);
}

}  // namespace talmoren
