/*
 * Settles where printing goes by testing the settings in a fixed order and returning at the first
 * that decides. The result pairs a kind and a target with the reason in words. Nothing here reads
 * the environment or a file: settings and lpoptions text come in as arguments, and the parser
 * gives back a bare destination name.
 */
#include "printer/printer_choice.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace talmoren {

bool is_pdf_path(const std::string& path) {
  // Keeps size() - 4 from wrapping round; ".pdf" alone still passes.
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& ch : end) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return end == ".pdf";
}

PrinterChoice choose_printer(const PrinterSetting& s, bool lpt1_is_file) {
  if (!s.lpt1.empty()) {
    // Tested before the slash, so "out/a.pdf" is a PDF and not a plain path. LPT1 decides even
    // when no service was reached.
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

namespace {

// The next word of a line (a run of bytes that are not white space) from
// `at`, which moves past it; empty at the end of the line.
std::string_view next_word(std::string_view line, std::size_t& at) {
  constexpr std::string_view space = " \t\n\v\f\r";
  const std::size_t start = line.find_first_not_of(space, at);
  if (start == std::string_view::npos) {
    at = line.size();
    return {};
  }
  // A word that ends the line gives npos, which min turns into the line's length, so `at` stays
  // valid for the next call.
  at = std::min(line.find_first_of(space, start), line.size());
  return line.substr(start, at - start);
}

}  // namespace

std::string lpoptions_default(const std::string& text) {
  std::string found;
  const std::string_view all(text);
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = std::min(all.find('\n', start), all.size());
    const std::string_view line = all.substr(start, end - start);
    start = end + 1;
    std::size_t at = 0;
    std::string keyword(next_word(line, at));
    const std::string_view name = next_word(line, at);
    // A blank line or a lone keyword leaves an earlier find in place.
    if (name.empty()) continue;
    for (char& ch : keyword) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    if (keyword != "default") continue;
    // "Default laser/draft" gives "laser"; with no slash, npos keeps the whole name.
    found = std::string(name.substr(0, name.find('/')));
  }
  return found;
}

}  // namespace talmoren
