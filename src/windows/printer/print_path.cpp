/*
 * Chooses raw or drawn output for a printer by cutting its driver's name into lower-case words and
 * looking for "text" directly followed by "only", unless raw_only has already settled it.
 */
#include "windows/printer/print_path.hpp"

#include <string>
#include <vector>

namespace talmoren {

namespace {

// The words of a name: its runs of ASCII letters and digits, in lower case.
std::vector<std::string> words_of(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  for (const char ch : name) {
    const bool upper = ch >= 'A' && ch <= 'Z';
    if (upper || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) {
      word += upper ? static_cast<char>(ch - 'A' + 'a') : ch;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

SpoolerPath spooler_path(std::string_view driver, bool raw_only) {
  if (raw_only) return SpoolerPath::raw;
  const std::vector<std::string> words = words_of(driver);
  // "Generic / Text Only" gives generic, text, only and matches at i = 1; "TextOnly" is a single
  // word and stays drawn. Writing i + 1 also keeps an empty list from wrapping below zero.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == "text" && words[i + 1] == "only") return SpoolerPath::raw;
  }
  return SpoolerPath::drawn;
}

}  // namespace talmoren
