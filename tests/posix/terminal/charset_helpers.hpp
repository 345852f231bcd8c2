// The 8-bit tables of a character set named as a locale names it, built the
// way the terminal builds them; nothing where the set has no such tables.
#pragma once

#include <optional>
#include <string_view>

#include "posix/terminal/charset.hpp"

namespace talmoren {

inline std::optional<EightBitTable> table_of_set(std::string_view codeset) {
  const auto characters = eight_bit_characters(codeset);
  if (!characters) return std::nullopt;
  return eight_bit_table(*characters);
}

inline std::optional<GlyphBytes> glyphs_of_set(std::string_view codeset) {
  const auto characters = eight_bit_characters(codeset);
  if (!characters) return std::nullopt;
  return eight_bit_glyphs(*characters, eight_bit_table(*characters));
}

}  // namespace talmoren
