#include "terminal/terminfo.hpp"

#include <cstdint>
#include <string_view>

// The terminfo header defines the capability names as macros (lines,
// columns, bell and hundreds more); it comes last and nothing below uses
// such a name.
#include <term.h>

namespace talmoren {

namespace {

// A string capability of the entry set up last; empty when it has none.
std::string string_of(const char* name) {
  const char* s = tigetstr(name);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the library's "not a string" mark
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return without_padding(s);
}

struct KeyName {
  const char* capability;
  KeyCode key;
};

// The keys the line editor and the key polls know, by their entry's name.
constexpr KeyName key_names[] = {
    {"kich1", {0, 82}}, {"kdch1", {0, 83}}, {"khome", {0, 71}}, {"kend", {0, 79}},
    {"kpp", {0, 73}},   {"knp", {0, 81}},   {"kcuu1", {0, 72}}, {"kcud1", {0, 80}},
    {"kcub1", {0, 75}}, {"kcuf1", {0, 77}}, {"kcbt", {0, 15}},  {"kent", {13, 0}},
    {"kf1", {0, 59}},   {"kf2", {0, 60}},   {"kf3", {0, 61}},   {"kf4", {0, 62}},
    {"kf5", {0, 63}},   {"kf6", {0, 64}},   {"kf7", {0, 65}},   {"kf8", {0, 66}},
    {"kf9", {0, 67}},   {"kf10", {0, 68}},  {"kf11", {0, 133}}, {"kf12", {0, 134}},
};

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

TerminalCapabilities read_capabilities(const char* term) {
  const bool linux_console = term != nullptr && std::string_view(term) == "linux";
  if (term == nullptr || *term == '\0') return built_in_capabilities(linux_console);
  int error = 0;
  // With an error pointer the library reports a missing entry instead of
  // printing and ending the program.
  if (setupterm(term, -1, &error) != 0) return built_in_capabilities(linux_console);

  TerminalCapabilities caps;
  caps.from_entry = true;
  caps.linux_console = linux_console;
  caps.keypad_on = string_of("smkx");
  caps.keypad_off = string_of("rmkx");
  caps.alternate_on = string_of("smcup");
  caps.alternate_off = string_of("rmcup");
  if (caps.alternate_on.empty() || caps.alternate_off.empty()) {
    caps.alternate_on.clear();
    caps.alternate_off.clear();
  }
  caps.cursor_shape_reset = string_of("Se");
  // tmux's entry names a steady block as the reset, but tmux itself defines
  // shape 0 as its own default (the shape its outer terminal had), so that
  // is what gives the shape back there.
  if (!caps.cursor_shape_reset.empty() && std::string_view(term).substr(0, 4) == "tmux") {
    caps.cursor_shape_reset = "\x1b[0 q";
  }
  caps.cursor_shapes = !caps.cursor_shape_reset.empty() && !string_of("Ss").empty();
  caps.hide_cursor = !string_of("civis").empty() && !string_of("cnorm").empty();
  caps.autowrap_switch = !string_of("rmam").empty() && !string_of("smam").empty();
  caps.insert_delete_line = !string_of("il1").empty() && !string_of("dl1").empty();
  caps.scroll_region = !string_of("csr").empty();
  caps.horizontal_address = !string_of("hpa").empty();
  caps.erase_line = !string_of("el").empty();
  caps.erase_display = !string_of("ed").empty();
  for (const KeyName& k : key_names) {
    std::string s = string_of(k.capability);
    if (!s.empty()) caps.keys.emplace_back(std::move(s), k.key);
  }
  del_curterm(cur_term);
  return caps;
}

}  // namespace talmoren
