#include "posix/terminal/terminfo.hpp"

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "posix/terminal/terminfo_file.hpp"

// The terminfo header defines the capability names as macros (lines,
// columns, bell and hundreds more); it comes last and nothing below uses
// such a name.
#include <term.h>

namespace talmoren {

namespace {

// The library's calls and its current terminal, from the library loaded
// when a terminal is first taken: a run without a terminal never loads it.
struct TerminfoLibrary {
  decltype(&::setupterm) setupterm = nullptr;
  decltype(&::tigetstr) tigetstr = nullptr;
  decltype(&::set_curterm) set_curterm = nullptr;
  decltype(&::del_curterm) del_curterm = nullptr;
  TERMINAL** current = nullptr;
};

constexpr const char* terminfo_soname = "libtinfo.so.6";

template <typename T>
bool look_up(void* handle, const char* name, T& into) {
  into = reinterpret_cast<T>(::dlsym(handle, name));
  return into != nullptr;
}

// Loads the library once; nullptr when it cannot be had (the built-in set
// stands then).
const TerminfoLibrary* load_terminfo() {
  static TerminfoLibrary library;
  static const bool loaded = [] {
    void* handle = ::dlopen(terminfo_soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    return look_up(handle, "setupterm", library.setupterm) &&
           look_up(handle, "tigetstr", library.tigetstr) &&
           look_up(handle, "set_curterm", library.set_curterm) &&
           look_up(handle, "del_curterm", library.del_curterm) &&
           look_up(handle, "cur_term", library.current);
  }();
  return loaded ? &library : nullptr;
}

}  // namespace

// The header's names of the standard capabilities read the entry in hand:
// `entry` where they are used below, the library's current terminal or an
// entry read from its file.
#undef cur_term
#define cur_term entry

namespace {

// A string capability's value; empty when the entry has none.
std::string text_of(const char* s) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the library's "not a string" mark
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  // Most strings have no padding: taken whole.
  const std::string_view text(s);
  if (text.find("$<") == std::string_view::npos) return std::string(text);
  return without_padding(std::string(text));
}

// Whether text_of(s) is not empty, found without making the string where
// no padding needs to be taken out.
bool has_text(const char* s) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the library's "not a string" mark
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return false;
  const std::string_view text(s);
  if (text.find("$<") == std::string_view::npos) return !text.empty();
  return !text_of(s).empty();
}

// What the painter and the key decoder need from an entry; `extended`
// gives an extended capability (Ss, Se) by its name.
template <typename Extended>
TerminalCapabilities capabilities_of(TERMTYPE* entry, std::string_view term, bool linux_console,
                                     const Extended& extended) {
  TerminalCapabilities caps;
  caps.from_entry = true;
  caps.linux_console = linux_console;
  // The standard capabilities straight from the entry's table, through the
  // header's names for them (a look-up by name costs a search each).
  caps.keypad_on = text_of(keypad_xmit);
  caps.keypad_off = text_of(keypad_local);
  caps.alternate_on = text_of(enter_ca_mode);
  caps.alternate_off = text_of(exit_ca_mode);
  if (caps.alternate_on.empty() || caps.alternate_off.empty()) {
    caps.alternate_on.clear();
    caps.alternate_off.clear();
  }
  caps.cursor_shape_reset = text_of(extended("Se"));
  // tmux's entry names a steady block as the reset, but tmux itself defines
  // shape 0 as its own default (the shape its outer terminal had), so that
  // is what gives the shape back there.
  if (!caps.cursor_shape_reset.empty() && term.substr(0, 4) == "tmux") {
    caps.cursor_shape_reset = "\x1b[0 q";
  }
  // A reset that names a shape of its own (xterm's entry and those made
  // from it name the steady block, ESC [ 2 SP q) forces that shape on a
  // terminal whose user chose another, as the users of VTE's terminals and
  // konsole do under TERM=xterm-256color; only shape 0, the terminal's own
  // default, gives back the shape the user had. Without it no shape is set.
  if (caps.cursor_shape_reset != "\x1b[0 q" && caps.cursor_shape_reset != "\x1b[ q") {
    caps.cursor_shape_reset.clear();
  }
  caps.cursor_shapes = !caps.cursor_shape_reset.empty() && has_text(extended("Ss"));
  caps.hide_cursor = has_text(cursor_invisible) && has_text(cursor_normal);
  caps.autowrap_switch = has_text(exit_am_mode) && has_text(enter_am_mode);
  caps.insert_delete_line = has_text(insert_line) && has_text(delete_line);
  caps.scroll_region = has_text(change_scroll_region);
  caps.horizontal_address = has_text(column_address);
  caps.erase_line = has_text(clr_eol);
  caps.erase_display = has_text(clr_eos);
  // The keys the line editor and the key polls know.
  const std::pair<const char*, KeyCode> keys[] = {
      {key_ic, {0, 82}},    {key_dc, {0, 83}},    {key_home, {0, 71}}, {key_end, {0, 79}},
      {key_ppage, {0, 73}}, {key_npage, {0, 81}}, {key_up, {0, 72}},   {key_down, {0, 80}},
      {key_left, {0, 75}},  {key_right, {0, 77}}, {key_btab, {0, 15}}, {key_enter, {13, 0}},
      {key_f1, {0, 59}},    {key_f2, {0, 60}},    {key_f3, {0, 61}},   {key_f4, {0, 62}},
      {key_f5, {0, 63}},    {key_f6, {0, 64}},    {key_f7, {0, 65}},   {key_f8, {0, 66}},
      {key_f9, {0, 67}},    {key_f10, {0, 68}},   {key_f11, {0, 133}}, {key_f12, {0, 134}},
  };
  caps.keys.reserve(std::size(keys));
  for (const auto& [value, key] : keys) {
    std::string s = text_of(value);
    if (!s.empty()) caps.keys.emplace_back(std::move(s), key);
  }
  return caps;
}

// The capabilities of an entry read from its file; nothing when the library
// would judge it otherwise than the entry reads: more capabilities than its
// header knows, a hardcopy or generic terminal (which its set-up refuses) or
// a command character (which it may replace in every string).
std::optional<TerminalCapabilities> capabilities_of_file(const CompiledEntry& file,
                                                         std::string_view term,
                                                         bool linux_console) {
  if (file.booleans.size() > BOOLCOUNT || file.string_count > STRCOUNT) return std::nullopt;
  // The header's tables, every entry written (none is cleared first).
  std::array<NCURSES_SBOOL, BOOLCOUNT> booleans;
  for (std::size_t i = 0; i < BOOLCOUNT; ++i) {
    booleans[i] = i < file.booleans.size() ? static_cast<NCURSES_SBOOL>(file.booleans[i]) : 0;
  }
  std::array<char*, STRCOUNT> strings;
  for (std::size_t i = 0; i < STRCOUNT; ++i) {
    // The header's table holds its strings as char*; none is written.
    strings[i] = i < file.string_count ? const_cast<char*>(file.standard_string(i)) : nullptr;
  }
  TERMTYPE view{};
  view.Booleans = booleans.data();
  view.Strings = strings.data();
  view.num_Booleans = BOOLCOUNT;
  view.num_Strings = STRCOUNT;
  TERMTYPE* const entry = &view;
  if (hard_copy != 0 || generic_type != 0 || command_character != nullptr) return std::nullopt;
  return capabilities_of(entry, term, linux_console,
                         [&file](const char* name) { return file.extended_string(name); });
}

// The capabilities through the library: loaded, its set-up made for
// `term`, read and given back; nothing when it cannot be had or has no
// entry for `term`.
std::optional<TerminalCapabilities> capabilities_through_library(const char* term,
                                                                 bool linux_console) {
  const TerminfoLibrary* const terminfo = load_terminfo();
  if (terminfo == nullptr) return std::nullopt;
  int error = 0;
  // With an error pointer the library reports a missing entry instead of
  // printing and ending the program.
  if (terminfo->setupterm(term, -1, &error) != 0) {
    // A refused entry (a hardcopy or generic terminal) may still have been
    // made the current one: given back all the same.
    if (TERMINAL* const left = terminfo->set_curterm(nullptr); left != nullptr) {
      terminfo->del_curterm(left);
    }
    return std::nullopt;
  }
  // The header's own view of a terminal as its table of capabilities.
  auto* const entry = reinterpret_cast<TERMTYPE*>(*terminfo->current);
  TerminalCapabilities caps = capabilities_of(
      entry, term, linux_console,
      [terminfo](const char* name) -> const char* { return terminfo->tigetstr(name); });
  terminfo->del_curterm(terminfo->set_curterm(nullptr));
  return caps;
}

}  // namespace

std::string without_padding(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      const std::size_t end = s.find('>', i + 2);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

TerminalCapabilities built_in_capabilities(bool linux_console) {
  TerminalCapabilities caps;
  caps.linux_console = linux_console;
  caps.scroll_region = false;  // scrolls by deleting and inserting a line
  if (!linux_console) {
    caps.alternate_on = "\x1b[?1049h";
    caps.alternate_off = "\x1b[?1049l";
  }
  return caps;
}

TerminalCapabilities read_capabilities(const char* term, TerminfoSource source) {
  const bool linux_console = term != nullptr && std::string_view(term) == "linux";
  if (term == nullptr || *term == '\0') return built_in_capabilities(linux_console);
  if (source == TerminfoSource::file_first) {
    if (const auto file = read_compiled_entry(term)) {
      if (auto caps = capabilities_of_file(*file, term, linux_console)) return std::move(*caps);
    }
  }
  if (auto caps = capabilities_through_library(term, linux_console)) return std::move(*caps);
  return built_in_capabilities(linux_console);
}

}  // namespace talmoren
