#include "screen/cp437.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace talmoren {
namespace {

struct GlyphCase {
  int byte;
  char32_t code_point;
  const char* utf8;
};

const GlyphCase glyph_cases[] = {
    {0, 0x0020, " "},              // blank
    {1, 0x263A, "\xE2\x98\xBA"},   // white smiley
    {2, 0x263B, "\xE2\x98\xBB"},   // black smiley
    {3, 0x2665, "\xE2\x99\xA5"},   // heart
    {7, 0x2022, "\xE2\x80\xA2"},   // bullet
    {13, 0x266A, "\xE2\x99\xAA"},  // note
    {24, 0x2191, "\xE2\x86\x91"},  // arrow up
    {27, 0x2190, "\xE2\x86\x90"},  // arrow left
    {31, 0x25BC, "\xE2\x96\xBC"},  // triangle down
    {32, 0x0020, " "},
    {65, 0x0041, "A"},
    {126, 0x007E, "~"},
    {127, 0x2302, "\xE2\x8C\x82"},  // house
    {128, 0x00C7, "\xC3\x87"},      // C cedilla
    {130, 0x00E9, "\xC3\xA9"},      // e acute
    {155, 0x00A2, "\xC2\xA2"},      // cent
    {158, 0x20A7, "\xE2\x82\xA7"},  // peseta
    {176, 0x2591, "\xE2\x96\x91"},  // light shade
    {177, 0x2592, "\xE2\x96\x92"},  // medium shade
    {178, 0x2593, "\xE2\x96\x93"},  // dark shade
    {179, 0x2502, "\xE2\x94\x82"},  // box vertical
    {196, 0x2500, "\xE2\x94\x80"},  // box horizontal
    {201, 0x2554, "\xE2\x95\x94"},  // double down and right
    {219, 0x2588, "\xE2\x96\x88"},  // full block
    {223, 0x2580, "\xE2\x96\x80"},  // upper half block
    {224, 0x03B1, "\xCE\xB1"},      // alpha
    {225, 0x00DF, "\xC3\x9F"},      // sharp s
    {236, 0x221E, "\xE2\x88\x9E"},  // infinity
    {253, 0x00B2, "\xC2\xB2"},      // superscript two
    {254, 0x25A0, "\xE2\x96\xA0"},  // black square
    {255, 0x0020, " "},             // no-break space shows as a blank
};

TEST(Cp437, GlyphsOfSampleBytes) {
  for (const auto& c : glyph_cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(c.byte)), c.code_point);
    EXPECT_EQ(std::string(cp437_glyph_utf8(static_cast<std::uint8_t>(c.byte))), c.utf8);
  }
}

// The whole code page as the PC screen shows it, sixteen bytes a row: the
// published mapping of the code page to Unicode, with 1..31 and 127 as the
// PC's symbols. 0 and 255 (the no-break space) are blank cells.
const char* const kCodePageRows[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼",   // 00..0F
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",   // 10..1F
    " !\"#$%&'()*+,-./",  // 20..2F
    "0123456789:;<=>?",   // 30..3F
    "@ABCDEFGHIJKLMNO",   // 40..4F
    "PQRSTUVWXYZ[\\]^_",  // 50..5F
    "`abcdefghijklmno",   // 60..6F
    "pqrstuvwxyz{|}~⌂",   // 70..7F
    "ÇüéâäàåçêëèïîìÄÅ",   // 80..8F
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",   // 90..9F
    "áíóúñÑªº¿⌐¬½¼¡«»",   // A0..AF
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",   // B0..BF
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧",   // C0..CF
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",   // D0..DF
    "αßΓπΣσµτΦΘΩδ∞φε∩",   // E0..EF
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ",   // F0..FF
};

struct WrittenGlyph {
  char32_t code_point;
  std::string utf8;
};

// The characters of a row, each with its code point and its own bytes.
std::vector<WrittenGlyph> split_utf8(const std::string& row) {
  std::vector<WrittenGlyph> glyphs;
  std::size_t i = 0;
  while (i < row.size()) {
    const auto lead = static_cast<unsigned char>(row[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1   ? lead
                  : length == 2 ? lead & 0x1F
                  : length == 3 ? lead & 0x0F
                                : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(row[i + k]) & 0x3F);
    }
    glyphs.push_back({cp, row.substr(i, length)});
    i += length;
  }
  return glyphs;
}

TEST(Cp437, EveryByteShowsThePublishedGlyph) {
  for (int row = 0; row < 16; ++row) {
    const std::vector<WrittenGlyph> glyphs = split_utf8(kCodePageRows[row]);
    ASSERT_EQ(glyphs.size(), 16u) << "row " << row;
    for (int column = 0; column < 16; ++column) {
      const int b = row * 16 + column;
      const WrittenGlyph& want = glyphs[static_cast<std::size_t>(column)];
      const auto byte = static_cast<std::uint8_t>(b);
      EXPECT_EQ(static_cast<std::uint32_t>(cp437_glyph(byte)),
                static_cast<std::uint32_t>(want.code_point))
          << "byte " << b << " should show " << want.utf8;
      EXPECT_EQ(std::string(cp437_glyph_utf8(byte)), want.utf8) << "byte " << b;
      // Typed, the glyph gives its byte back (the blanks are the blank).
      if (want.code_point != U' ') {
        EXPECT_EQ(cp437_from_unicode(want.code_point), std::optional<std::uint8_t>(b))
            << "glyph " << want.utf8 << " of byte " << b;
      }
    }
  }
}

TEST(Cp437, EveryByteButTheBlanksHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  for (int b = 1; b <= 254; ++b) {
    SCOPED_TRACE(b);
    const char32_t g = cp437_glyph(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(g).second) << "glyph shared with another byte";
    if (b != 32) {
      EXPECT_NE(g, U' ');
    }
    EXPECT_EQ(cp437_from_unicode(g), std::optional<std::uint8_t>(b));
    // One terminal cell: the encoding is a single character of 1..3 bytes.
    EXPECT_GE(cp437_glyph_utf8(static_cast<std::uint8_t>(b)).size(), 1u);
    EXPECT_LE(cp437_glyph_utf8(static_cast<std::uint8_t>(b)).size(), 3u);
  }
}

TEST(Cp437, ReverseMappingOfTypedCharacters) {
  const struct {
    char32_t code_point;
    std::optional<std::uint8_t> byte;
  } cases[] = {
      {U'a', 'a'},
      {U'~', '~'},
      {0x00E9, 130},  // e acute
      {0x00C7, 128},
      {0x00A0, 255},
      {0x03B2, 225},  // beta as sharp s
      {0x03BC, 230},
      {0x2126, 234},
      {0x263A, 1},
      {0x20AC, std::nullopt},   // euro sign: not in the code page
      {0x4E2D, std::nullopt},   // a CJK character
      {0x1F600, std::nullopt},  // an emoji
      {0x00C0, std::nullopt},   // A grave: not in the code page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.code_point));
    EXPECT_EQ(cp437_from_unicode(c.code_point), c.byte);
  }
}

TEST(Cp437, Utf8EncodingLengths) {
  const struct {
    char32_t cp;
    const char* utf8;
  } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_utf8(c.cp, out);
    EXPECT_EQ(out, c.utf8) << static_cast<unsigned>(c.cp);
  }
}

}  // namespace
}  // namespace talmoren
