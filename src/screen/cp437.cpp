#include "screen/cp437.hpp"

#include <array>
#include <string>
#include <utility>

#include "screen/control_bytes.hpp"

namespace talmoren {

namespace {

// Glyphs of the control range 0..31 (0 shows as a blank).
constexpr std::array<char32_t, 32> low_glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0..7
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 8..15
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16..23
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 24..31
};

// Glyphs of 128..255 (255, the no-break space, shows as a blank).
constexpr std::array<char32_t, 128> high_glyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  // 248
};

// Characters that are commonly typed for a glyph of the code page although
// they are not the one it shows.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 7> look_alikes = {{
    {0x03B2, 225},  // Greek small beta for the sharp s
    {0x03BC, 230},  // Greek small mu for the micro sign
    {0x2126, 234},  // ohm sign for capital omega
    {0x2211, 228},  // summation sign for capital sigma
    {0x03D5, 237},  // phi symbol for small phi
    {0x2208, 238},  // element-of for small epsilon
    {0x00A0, 255},  // the no-break space itself
}};

constexpr char32_t glyph_of(std::size_t byte) {
  if (byte < 32) return low_glyphs[byte];
  if (byte == ctl::del) return 0x2302;
  if (byte < 128) return static_cast<char32_t>(byte);
  return high_glyphs[byte - 128];
}

constexpr bool all_below_u10000 = [] {
  for (std::size_t b = 0; b < 256; ++b) {
    if (glyph_of(b) >= 0x10000) return false;
  }
  return true;
}();
static_assert(all_below_u10000, "every glyph is encoded in at most 3 UTF-8 bytes");

// Every glyph's UTF-8 bytes (at most 3) and their count, made when the
// program is compiled, so that no run builds them.
struct Utf8Glyph {
  std::array<char, 3> bytes{};
  std::uint8_t size = 0;
};

constexpr std::array<Utf8Glyph, 256> utf8_glyphs = [] {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t b = 0; b < 256; ++b) {
    const char32_t cp = glyph_of(b);
    Utf8Glyph& g = table[b];
    if (cp < 0x80) {
      g.bytes = {static_cast<char>(cp), 0, 0};
      g.size = 1;
    } else if (cp < 0x800) {
      g.bytes = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F)), 0};
      g.size = 2;
    } else {
      g.bytes = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (cp & 0x3F))};
      g.size = 3;
    }
  }
  return table;
}();

}  // namespace

char32_t cp437_glyph(std::uint8_t byte) {
  return glyph_of(byte);
}

std::string_view cp437_glyph_utf8(std::uint8_t byte) {
  const Utf8Glyph& g = utf8_glyphs[byte];
  return {g.bytes.data(), g.size};
}

std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point) {
  if (code_point < 128) return static_cast<std::uint8_t>(code_point);
  for (std::size_t b = 1; b < 32; ++b) {
    if (low_glyphs[b] == code_point) return static_cast<std::uint8_t>(b);
  }
  if (code_point == 0x2302) return ctl::del;
  for (std::size_t b = 128; b < 255; ++b) {
    if (high_glyphs[b - 128] == code_point) return static_cast<std::uint8_t>(b);
  }
  for (const auto& [cp, b] : look_alikes) {
    if (cp == code_point) return b;
  }
  return std::nullopt;
}

void append_utf8(char32_t code_point, std::string& out) {
  const char32_t cp = code_point;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace talmoren
