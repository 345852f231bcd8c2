// The terminal's character set, as the locale settings name it, and the
// tables between it and code page 437 for a terminal in an 8-bit locale: the
// character each byte 128..255 types, and the bytes that show each glyph.
// A UTF-8 locale (or one that names no set) needs neither: its keys and
// glyphs are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace talmoren {

// The character set named by the locale settings, as the C library picks
// them (LC_ALL, then LC_CTYPE, then LANG, the first that is set and not
// empty): the part after the dot, without any @modifier; "" when none.
std::string locale_codeset(const char* lc_all, const char* lc_ctype, const char* lang);

// The Unicode character of each byte 128..255 of an 8-bit character set, 0
// where the byte is none of its characters.
using SetCharacters = std::array<char32_t, 128>;

// The characters of the set `codeset` (a name as iconv knows it, such as
// ISO-8859-1 or KOI8-R); nothing for UTF-8, an empty name or a set iconv does
// not know. Bytes 32..126 are taken to be ASCII, as in every such set.
std::optional<SetCharacters> eight_bit_characters(std::string_view codeset);

// The code page 437 code of each byte 128..255 of an 8-bit character set, 0
// where the character has no glyph there.
using EightBitTable = std::array<std::uint8_t, 128>;

// What each byte 128..255 of the set types: control codes of the set and
// characters without a glyph give 0.
EightBitTable eight_bit_table(const SetCharacters& characters);

// What a glyph the terminal's set cannot show is sent as.
inline constexpr char missing_glyph = '?';

// The bytes that show each code page 437 code's glyph, by code.
using GlyphBytes = std::array<std::string, 256>;

// The glyphs in the 8-bit set of `characters`, whose eight_bit_table is
// `table`: each is its one byte of the set, or missing_glyph when the set
// has no such character or has it only at a byte that terminals act on
// whatever their set (155, which starts a control sequence on the Linux
// console and on ISO 2022 terminals).
GlyphBytes eight_bit_glyphs(const SetCharacters& characters, const EightBitTable& table);

// Both tables of one 8-bit set: what each byte types, and each glyph's
// bytes.
struct EightBitSet {
  EightBitTable keys;
  GlyphBytes glyphs;
};

// The tables of the 8-bit set that the environment's locale settings name;
// nothing for a UTF-8 locale, one that names no set or a set iconv does not
// know, so such a start builds no table.
std::unique_ptr<const EightBitSet> environment_eight_bit_set();

}  // namespace talmoren
