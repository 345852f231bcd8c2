// Code page 437: the PC's character set. Every byte of a cell is shown as its
// glyph; on a UTF-8 terminal that is one Unicode character per cell.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace talmoren {

// The Unicode character shown for a byte: 1..31 and 127 as their symbols
// (smileys, card suits, arrows, house), 128..255 as letters, box and block
// characters. 0 and 255 show as a plain blank.
char32_t cp437_glyph(std::uint8_t byte);

// The same glyph encoded as UTF-8 (1 to 3 bytes).
std::string_view cp437_glyph_utf8(std::uint8_t byte);

// The byte whose glyph is this character, for typed input: 32..126 are
// themselves, the symbols and letters map back to their byte (a few look-alike
// characters too, such as Greek small beta for the sharp s), the no-break space
// is 255. Characters with no glyph in the code page give nothing.
std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point);

// UTF-8 encoding of one code point (up to U+10FFFF).
void append_utf8(char32_t code_point, std::string& out);

}  // namespace talmoren
