#include "printer/printer_choice.hpp"

#include <cctype>
#include <sstream>

namespace talmoren {

bool is_pdf_path(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& ch : end) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return end == ".pdf";
}

PrinterChoice choose_printer(const PrinterSetting& s, bool lpt1_is_file) {
  if (!s.lpt1.empty()) {
    if (is_pdf_path(s.lpt1)) return {ChoiceKind::pdf, s.lpt1, "LPT1 names it"};
    if (s.lpt1.find('/') != std::string::npos || lpt1_is_file) {
      return {ChoiceKind::path, s.lpt1, "LPT1 names it"};
    }
    return {ChoiceKind::queue, s.lpt1, "LPT1 names it"};
  }
  // Without a service the default destinations are not looked for.
  if (!s.service_reached) return {ChoiceKind::path, s.default_device, "no print service answers"};
  if (!s.lpdest.empty()) return {ChoiceKind::queue, s.lpdest, "LPDEST names it"};
  if (!s.printer.empty() && s.printer != "lp") {
    return {ChoiceKind::queue, s.printer, "PRINTER names it"};
  }
  if (!s.user_default.empty()) {
    return {ChoiceKind::queue, s.user_default, "your default (lpoptions -d)"};
  }
  if (!s.system_default.empty()) {
    return {ChoiceKind::queue, s.system_default, "the system's default (lpoptions -d as root)"};
  }
  if (!s.service_default.empty()) {
    return {ChoiceKind::queue, s.service_default, "the print service's default (lpadmin -d)"};
  }
  return {ChoiceKind::path, s.default_device, "the print service has no default"};
}

std::string lpoptions_default(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::string found;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string keyword;
    std::string name;
    if (!(words >> keyword >> name)) continue;
    for (char& ch : keyword) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    if (keyword != "default") continue;
    found = name.substr(0, name.find('/'));
  }
  return found;
}

}  // namespace talmoren
