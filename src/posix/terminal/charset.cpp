#include "posix/terminal/charset.hpp"

#include <iconv.h>

#include <cstdlib>

#include "screen/cp437.hpp"

namespace talmoren {

namespace {

// The set's name in capitals, as iconv takes it; nothing for UTF-8 and for
// an empty name.
std::optional<std::string> eight_bit_name(std::string_view codeset) {
  std::string name(codeset);
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (name.empty() || name == "UTF-8" || name == "UTF8") return std::nullopt;
  return name;
}

}  // namespace

std::string locale_codeset(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* name = nullptr;
  for (const char* v : {lc_all, lc_ctype, lang}) {
    if (v != nullptr && *v != '\0') {
      name = v;
      break;
    }
  }
  if (name == nullptr) return "";
  const std::string_view s(name);
  const auto dot = s.find('.');
  if (dot == std::string_view::npos) return "";
  const auto at = s.find('@', dot);
  return std::string(s.substr(dot + 1, at == std::string_view::npos ? at : at - dot - 1));
}

std::optional<SetCharacters> eight_bit_characters(std::string_view codeset) {
  const auto name = eight_bit_name(codeset);
  if (!name) return std::nullopt;
  iconv_t cd = ::iconv_open("UTF-32LE", name->c_str());
  // iconv_open reports a failure as (iconv_t)-1, which errno explains.
  if (cd == iconv_t(-1)) return std::nullopt;  // NOLINT(performance-no-int-to-ptr)
  SetCharacters characters{};
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8] = {};
    char* in_p = &in;
    auto* out_p = reinterpret_cast<char*>(out);
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh state for each byte
    if (::iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1)) continue;
    // A set with combining letters (TCVN) holds a letter back in case a
    // combining mark follows; the end of the input gives it out.
    if (out_left == sizeof out &&
        ::iconv(cd, nullptr, nullptr, &out_p, &out_left) == static_cast<std::size_t>(-1)) {
      continue;
    }
    if (sizeof out - out_left != 4) continue;
    characters[static_cast<std::size_t>(b - 0x80)] =
        static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
        static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
  }
  ::iconv_close(cd);
  return characters;
}

EightBitTable eight_bit_table(const SetCharacters& characters) {
  EightBitTable table{};
  for (std::size_t i = 0; i < characters.size(); ++i) {
    // Only characters of their own: control codes of the set stay dropped.
    const char32_t cp = characters[i];
    if (cp < 0xA0) continue;
    if (const auto code = cp437_from_unicode(cp)) table[i] = *code;
  }
  return table;
}

GlyphBytes eight_bit_glyphs(const SetCharacters& characters, const EightBitTable& table) {
  GlyphBytes glyphs;
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = cp437_glyph(static_cast<std::uint8_t>(code));
    const bool ascii = glyph >= 0x20 && glyph < 0x7F;
    glyphs[static_cast<std::size_t>(code)].assign(1,
                                                  ascii ? static_cast<char>(glyph) : missing_glyph);
  }
  // Each character of the set at 128..255 that is a glyph of the code page,
  // the glyph itself and not a look-alike, shows that glyph. 155 is never
  // sent; the other bytes 128..159 are where the set has a character there
  // (KOI8-R's box lines, the PC code pages' letters): its terminal shows
  // them, and its keys send them.
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::uint8_t code = table[i];
    const int byte = static_cast<int>(i) + 0x80;
    if (code == 0 || byte == 0x9B || cp437_glyph(code) != characters[i]) continue;
    glyphs[code].assign(1, static_cast<char>(byte));
  }
  return glyphs;
}

std::unique_ptr<const EightBitSet> environment_eight_bit_set() {
  const std::string codeset =
      locale_codeset(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  const std::optional<SetCharacters> characters = eight_bit_characters(codeset);
  if (!characters) return nullptr;
  const EightBitTable keys = eight_bit_table(*characters);
  return std::make_unique<const EightBitSet>(
      EightBitSet{keys, eight_bit_glyphs(*characters, keys)});
}

}  // namespace talmoren
