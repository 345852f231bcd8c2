// A terminal's compiled terminfo entry read straight from its file, in the
// terminfo library's own search order. The start of a run on a terminal
// then needs neither the library's load (its relocations) nor its set-up,
// which together cost more instructions than all the rest of the start
// beside the C++ run-time; the library stays for what is not read here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talmoren {

// A little-endian signed 16-bit field of a compiled entry, at `at`.
inline int terminfo_short(const std::string& bytes, std::size_t at) {
  std::uint16_t field = 0;
  std::memcpy(&field, bytes.data() + at, sizeof field);
  if constexpr (std::endian::native == std::endian::big) {
    field = static_cast<std::uint16_t>(field >> 8 | field << 8);
  }
  return static_cast<std::int16_t>(field);
}

struct CompiledEntry {
  // The file's bytes; every string below lies in them, ended by its NUL.
  std::string bytes;
  // The standard booleans in the order of their names (1 set, 0 not, -2
  // cancelled).
  std::vector<signed char> booleans;
  // The standard strings in the order of their names: how many the entry
  // has, where their offsets lie in `bytes` and where their table begins.
  std::size_t string_count = 0;
  std::size_t strings_at = 0;
  std::size_t table = 0;
  // The extended strings in the entry's order, each as the offsets of its
  // name and of its value (-1 when absent or cancelled).
  std::vector<std::pair<int, int>> extended;

  // The string at an offset above; nullptr for -1.
  const char* string_at(int offset) const { return offset < 0 ? nullptr : bytes.data() + offset; }
  // The standard string `i` (below string_count); nullptr when absent or
  // cancelled.
  const char* standard_string(std::size_t i) const {
    const int offset = terminfo_short(bytes, strings_at + 2 * i);
    return offset < 0 ? nullptr : bytes.data() + table + offset;
  }
  // The value of the first extended string of that name; nullptr when it
  // is absent, cancelled or not in the entry.
  const char* extended_string(std::string_view name) const;
};

// The entry in the bytes of a compiled file (the legacy format with 16-bit
// numbers or the one with 32-bit numbers, either with its extended
// capabilities); nothing when the bytes are not such an entry.
std::optional<CompiledEntry> parse_compiled_entry(std::string bytes);

// The folders the terminfo library searches when neither TERMINFO nor
// TERMINFO_DIRS is set, in its order: the user's own ($HOME/.terminfo),
// then the system's (those `infocmp -D` lists). Nothing when either is set:
// the library's own search stands then.
std::optional<std::vector<std::string>> plain_terminfo_folders();

// The entry of `term` from the first of those folders that has a file of
// that name; nothing when the name is not a plain file name, when a
// variable above is set, when no folder has it or when its file is not an
// entry: the library's own search decides those.
std::optional<CompiledEntry> read_compiled_entry(std::string_view term);

}  // namespace talmoren
