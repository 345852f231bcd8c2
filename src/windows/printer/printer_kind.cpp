#include "windows/printer/printer_kind.hpp"

#include <array>
#include <cctype>

namespace talmoren {

namespace {

bool ends_with_ignoring_case(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != ending[i]) return false;
  }
  return true;
}

}  // namespace

WindowsPrinterKind windows_printer_kind(std::string_view lpt1, bool names_existing_file) {
  if (lpt1.empty()) return WindowsPrinterKind::default_printer;
  if (names_existing_file) return WindowsPrinterKind::file;
  if (lpt1.find_first_of("\\/") != std::string_view::npos) return WindowsPrinterKind::file;
  if (lpt1.size() >= 2 && lpt1[1] == ':') return WindowsPrinterKind::file;
  constexpr std::array<std::string_view, 3> file_endings{".prn", ".txt", ".pdf"};
  for (const std::string_view ending : file_endings) {
    if (ends_with_ignoring_case(lpt1, ending)) return WindowsPrinterKind::file;
  }
  return WindowsPrinterKind::named_printer;
}

}  // namespace talmoren
