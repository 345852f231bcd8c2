#include "terminal/charset.hpp"

#include <iconv.h>

#include "terminal/cp437.hpp"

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

// An iconv conversion, closed when it goes out of scope.
class Conversion {
 public:
  Conversion(const std::string& to, const std::string& from)
      : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  ~Conversion() {
    if (ok()) ::iconv_close(cd_);
  }
  // iconv_open reports a failure as (iconv_t)-1, which errno explains.
  bool ok() const { return cd_ != iconv_t(-1); }  // NOLINT(performance-no-int-to-ptr)

  // The whole of `in` converted from a fresh state, the return to the
  // initial state included; nothing when a character has no form in the
  // target set or the result is longer than `limit` bytes.
  std::optional<std::string> convert(std::string_view in, std::size_t limit) {
    std::string buffer(in);
    char out[16] = {};
    char* in_p = buffer.data();
    char* out_p = out;
    std::size_t in_left = buffer.size();
    std::size_t out_left = limit < sizeof out ? limit : sizeof out;
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(cd_, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0 ||
        ::iconv(cd_, nullptr, nullptr, &out_p, &out_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    return std::string(out, static_cast<std::size_t>(out_p - out));
  }

 private:
  iconv_t cd_;
};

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

std::optional<EightBitTable> eight_bit_table(std::string_view codeset) {
  const auto name = eight_bit_name(codeset);
  if (!name) return std::nullopt;
  Conversion to_unicode("UTF-32LE", *name);
  if (!to_unicode.ok()) return std::nullopt;
  EightBitTable table{};
  for (int b = 0x80; b <= 0xFF; ++b) {
    const auto out = to_unicode.convert(std::string(1, static_cast<char>(b)), 4);
    if (!out || out->size() != 4) continue;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>((*out)[i]); };
    const char32_t cp = static_cast<char32_t>(byte(0)) | static_cast<char32_t>(byte(1)) << 8 |
                        static_cast<char32_t>(byte(2)) << 16 | static_cast<char32_t>(byte(3)) << 24;
    // Only characters of their own: control codes of the set stay dropped.
    if (cp < 0xA0) continue;
    if (const auto code = cp437_from_unicode(cp)) table[static_cast<std::size_t>(b - 0x80)] = *code;
  }
  return table;
}

std::optional<GlyphBytes> eight_bit_glyphs(std::string_view codeset) {
  const auto name = eight_bit_name(codeset);
  if (!name) return std::nullopt;
  Conversion from_utf8(*name, "UTF-8");
  if (!from_utf8.ok()) return std::nullopt;
  GlyphBytes glyphs;
  for (int code = 0; code < 256; ++code) {
    std::string& shown = glyphs[static_cast<std::size_t>(code)];
    shown.assign(1, missing_glyph);
    // One byte, and not one the terminal acts on whatever its set: the
    // controls 0..31 and 127, and 155, which starts a control sequence on
    // the Linux console and on ISO 2022 terminals. The other bytes 128..159
    // are sent where the set has a character there (KOI8-R's box lines, the
    // PC code pages' letters): its terminal shows them, and its keys send
    // them.
    const auto out = from_utf8.convert(cp437_glyph_utf8(static_cast<std::uint8_t>(code)), 1);
    if (!out || out->size() != 1) continue;
    const auto b = static_cast<unsigned char>((*out)[0]);
    if (b < 0x20 || b == 0x7F || b == 0x9B) continue;
    shown = *out;
  }
  return glyphs;
}

}  // namespace talmoren
