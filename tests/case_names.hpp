// Names of the cases of table tests: what the test list shows for each case
// (letters, digits and underscores only, the same in every build), and the
// one-line form a failure prints for a case's input.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace talmoren::testing {

// A case described in words ("word left twice") as one name: each run of
// letters and digits starts with a capital ("WordLeftTwice").
inline std::string words_case_name(std::string_view words) {
  std::string name;
  bool start = true;
  for (const char ch : words) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0 && c < 128) {
      name += start ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
      start = false;
    } else {
      start = true;
    }
  }
  return name.empty() ? "Unnamed" : name;
}

// A typed input as a name: letters and digits as they are, a blank as "_",
// punctuation spelled out ("12.5%" is "12Dot5Pct"), any other byte as X and
// its two hexadecimal digits; the empty input is "Empty".
inline std::string input_case_name(std::string_view input) {
  if (input.empty()) return "Empty";
  std::string name;
  for (const char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case ' ':
        name += '_';
        break;
      case '.':
        name += "Dot";
        break;
      case ',':
        name += "Comma";
        break;
      case '-':
        name += "Minus";
        break;
      case '+':
        name += "Plus";
        break;
      case '%':
        name += "Pct";
        break;
      case '!':
        name += "Bang";
        break;
      case '#':
        name += "Hash";
        break;
      case '&':
        name += "Amp";
        break;
      case '"':
        name += "Quote";
        break;
      case '\t':
        name += "Tab";
        break;
      case '\n':
        name += "Lf";
        break;
      case '\r':
        name += "Cr";
        break;
      default:
        if (c < 128 && std::isalnum(c) != 0) {
          name += static_cast<char>(c);
        } else {
          char hex[4];
          std::snprintf(hex, sizeof hex, "X%02X", c);
          name += hex;
        }
    }
  }
  return name;
}

// A typed input in quotes on one line: printable ASCII as it is, a quote or a
// backslash escaped, any other byte as \xNN.
inline std::string quoted_input(std::string_view input) {
  std::string text = "\"";
  for (const char ch : input) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      text += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  return text + "\"";
}

}  // namespace talmoren::testing
