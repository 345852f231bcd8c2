/*
 * Escapes text in one pass, each byte judged alone, so multi-byte characters come out as several
 * escapes.
 */
#include "numbers/shown_text.hpp"

namespace talmoren {

std::string shown_text(std::string_view text) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Where char is signed, 0xE9 would be negative and its shift would index before the table;
    // unsigned, it gives 14 and 9, so E9.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte >= 127 || byte == '\\') {
      out += "\\x";
      out += hex_digits[byte >> 4];
      out += hex_digits[byte & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace talmoren
