// What a terminal can do, read from its terminfo entry: from the entry's
// file where the terminfo library would read that file, else through the
// library's low-level calls (no screen management of its own). Only what
// the painter and the key decoder decide by is kept: the painter's
// sequences stay its own, the entry says which of them the terminal has
// and gives the strings that switch its modes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "screen/platform.hpp"

namespace talmoren {

struct TerminalCapabilities {
  // The entry was found; when not, the built-in set below stands.
  bool from_entry = false;
  // Keypad transmit on and off (smkx, rmkx): the keypad's Enter and the
  // cursor keys send their escape sequences instead of LF and CSI forms.
  std::string keypad_on;
  std::string keypad_off;
  // The alternate screen (smcup, rmcup); empty when the terminal has none.
  std::string alternate_on;
  std::string alternate_off;
  // The cursor's own shape back (Se) when the entry's reset is the
  // terminal's default shape; the shapes are set only when this is known,
  // so the shape is always handed back as the user had it.
  std::string cursor_shape_reset;
  // Set a shape by its DECSCUSR number (Ss).
  bool cursor_shapes = false;
  // Hide and show the cursor (civis, cnorm).
  bool hide_cursor = true;
  // Autowrap off and on (rmam, smam).
  bool autowrap_switch = true;
  // Insert and delete a line (il1, dl1); a scroll region (csr).
  bool insert_delete_line = true;
  bool scroll_region = true;
  // Column address (hpa), erase to the end of the line and of the screen
  // (el, ed).
  bool horizontal_address = true;
  bool erase_line = true;
  bool erase_display = true;
  // The Linux console, whose cursor shapes have a sequence of their own.
  bool linux_console = false;
  // Key strings of the entry with the PC key each stands for.
  std::vector<std::pair<std::string, KeyCode>> keys;

  friend bool operator==(const TerminalCapabilities&, const TerminalCapabilities&) = default;
};

// Today's built-in set: an xterm-like terminal whose entry is not known
// (its alternate screen, insert and delete line, no keypad transmit, no
// cursor shapes since none can be handed back).
TerminalCapabilities built_in_capabilities(bool linux_console);

// Where the entry is read: its file first (the library is loaded only when
// the file is not read, see terminfo_file.hpp), or through the library alone.
enum class TerminfoSource { file_first, library };

// The entry of `term` (TERM); the built-in set when there is none.
TerminalCapabilities read_capabilities(const char* term,
                                       TerminfoSource source = TerminfoSource::file_first);

// A capability string without its padding ($<5>, $<50/>), which only
// real terminals on slow lines needed.
std::string without_padding(const std::string& s);

}  // namespace talmoren
