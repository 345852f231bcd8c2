/*
 * Checks how a locale's character set is chosen and how its bytes are translated to and from code
 * page 437. The locale strings give a set name, which the helpers turn into two tables: one from a
 * typed byte to a code, the other from a code to the byte sent to the terminal. The tests pin
 * single entries of each, then run one table into the other to show that they agree. Sets without
 * 8-bit tables must give an empty optional from both helpers.
 */
#include "posix/terminal/charset.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "posix/terminal/charset_helpers.hpp"

namespace talmoren {
namespace {

TEST(Charset, LocaleCodeset) {
  struct CodesetCase {
    const char* name;
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    std::string codeset;
  };
  // A null pointer stands for an unset variable. The first value that is neither null nor empty
  // decides alone: with LC_CTYPE "C" and LANG "en_US.UTF-8" the result is empty, because LANG is
  // not consulted once LC_CTYPE has a value.
  const CodesetCase cases[] = {
      {"LC_ALL first", "de_DE.ISO-8859-1", "C.UTF-8", "en_US.UTF-8", "ISO-8859-1"},
      {"an empty LC_ALL is skipped", "", "ru_RU.KOI8-R", nullptr, "KOI8-R"},
      {"LANG last", nullptr, nullptr, "C.UTF-8", "UTF-8"},
      {"the modifier is left out", nullptr, nullptr, "de_DE.ISO-8859-15@euro", "ISO-8859-15"},
      {"no character set named", nullptr, "C", "en_US.UTF-8", ""},
      {"nothing set", nullptr, nullptr, nullptr, ""},
  };
  for (const CodesetCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(locale_codeset(c.lc_all, c.lc_ctype, c.lang), c.codeset);
  }
}

TEST(Charset, EightBitTables) {
  // Code page 437 itself maps every byte to itself.
  const std::optional<EightBitTable> cp437 = table_of_set("CP437");
  ASSERT_TRUE(cp437.has_value());
  // The table holds only the upper half, so byte 0x80 is entry 0 and byte 0xFF is entry 127.
  for (int b = 0x80; b <= 0xFF; ++b) {
    EXPECT_EQ((*cp437)[static_cast<std::size_t>(b - 0x80)], b) << "byte " << b;
  }
  EXPECT_FALSE(table_of_set("UTF-8").has_value());
  EXPECT_FALSE(table_of_set("utf8").has_value());
  EXPECT_FALSE(table_of_set("").has_value());
  EXPECT_FALSE(table_of_set("NO-SUCH-CHARACTER-SET").has_value());
}

// The bytes that show a code's glyph on a terminal of an 8-bit set.
TEST(Charset, GlyphsInAnEightBitSet) {
  struct GlyphCase {
    const char* name;
    const char* codeset;
    int code;
    std::string bytes;
  };
  // Codes are code page 437 positions and the expected bytes belong to the named set. A "?" stands
  // in when the set lacks the character, and also when its byte would be 155 (0x9B), the one-byte
  // form of the terminal's CSI: code 155 in CP437 maps to itself, yet must show as "?".
  const GlyphCase cases[] = {
      {"section sign (21) in Latin-1", "ISO-8859-1", 21, "\xa7"},
      {"pilcrow (20) in Latin-1", "ISO-8859-1", 20, "\xb6"},
      {"e acute (130) in Latin-1", "ISO-8859-1", 130, "\xe9"},
      {"sharp s (225) in Latin-1", "ISO-8859-1", 225, "\xdf"},
      {"one half (171) in Latin-1", "ISO-8859-1", 171, "\xbd"},
      {"letter A", "ISO-8859-1", 'A', "A"},
      {"code 0 is a blank", "ISO-8859-1", 0, " "},
      {"code 255 is a blank", "ISO-8859-1", 255, " "},
      {"a name in small letters", "iso-8859-1", 130, "\xe9"},
      {"horizontal line (196) has no Latin-1 form", "ISO-8859-1", 196, "?"},
      {"double corner (201) has no Latin-1 form", "ISO-8859-1", 201, "?"},
      {"smiley (1) has no Latin-1 form", "ISO-8859-1", 1, "?"},
      {"house (127) has no Latin-1 form", "ISO-8859-1", 127, "?"},
      {"one half (171) is gone from Latin-9", "ISO-8859-15", 171, "?"},
      {"section sign (21) in Latin-9", "ISO-8859-15", 21, "\xa7"},
      {"double line (205) in KOI8-R", "KOI8-R", 205, "\xa0"},
      {"horizontal line (196) in KOI8-R", "KOI8-R", 196, "\x80"},
      {"full block (219) in KOI8-R", "KOI8-R", 219, "\x8d"},
      {"integral bottom (245) in KOI8-R would be byte 155", "KOI8-R", 245, "?"},
      {"double corner (201) in code page 437", "CP437", 201, "\xc9"},
      {"cent (155) in code page 437 would be byte 155", "CP437", 155, "?"},
      {"e acute (130) in TCVN, a set with combining letters", "TCVN5712-1", 130, "\xd0"},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<GlyphBytes> glyphs = glyphs_of_set(c.codeset);
    ASSERT_TRUE(glyphs.has_value());
    // Indexed by the code itself, without the 0x80 offset of the typing table.
    EXPECT_EQ((*glyphs)[static_cast<std::size_t>(c.code)], c.bytes);
  }
}

// A character typed on a terminal of the set is shown again as the byte it
// came as, and no glyph is ever sent as a byte the terminal acts on.
TEST(Charset, TypedCharactersShowAsTheirOwnByte) {
  for (const char* codeset : {"ISO-8859-1", "ISO-8859-15", "ISO-8859-2", "KOI8-R", "CP1251",
                              "CP850", "CP437", "TCVN5712-1"}) {
    SCOPED_TRACE(codeset);
    const std::optional<EightBitTable> typed = table_of_set(codeset);
    const std::optional<GlyphBytes> glyphs = glyphs_of_set(codeset);
    ASSERT_TRUE(typed.has_value());
    ASSERT_TRUE(glyphs.has_value());
    int shown = 0;
    for (int b = 0x80; b <= 0xFF; ++b) {
      // In ISO-8859-1, byte 0xE9 gives code 130, whose glyph must be 0xE9 again.
      const int code = (*typed)[static_cast<std::size_t>(b - 0x80)];
      // The no-break space is typed as 255, which shows as a plain blank.
      if (code == 0 || code == 255 || b == 0x9B) continue;
      EXPECT_EQ((*glyphs)[static_cast<std::size_t>(code)], std::string(1, static_cast<char>(b)))
          << "byte " << b << " typed as code " << code;
      ++shown;
    }
    // Without this count, a table whose entries were all skipped would pass unnoticed.
    EXPECT_GT(shown, 0);
    for (int code = 0; code < 256; ++code) {
      const std::string& bytes = (*glyphs)[static_cast<std::size_t>(code)];
      ASSERT_EQ(bytes.size(), 1U) << "code " << code;
      // Where char is signed, 0xE9 would compare as -23 and fail the range check below.
      const auto b = static_cast<unsigned char>(bytes[0]);
      EXPECT_TRUE(b >= 0x20 && b != 0x7F && b != 0x9B) << "code " << code << " as byte " << int(b);
    }
  }
}

TEST(Charset, UnicodeAndUnknownSetsHaveNoGlyphTable) {
  for (const char* codeset : {"UTF-8", "utf8", "", "NO-SUCH-CHARACTER-SET"}) {
    SCOPED_TRACE(codeset);
    EXPECT_FALSE(glyphs_of_set(codeset).has_value());
  }
}

}  // namespace
}  // namespace talmoren
