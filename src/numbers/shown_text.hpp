// Text from outside the program (a name, a path, a print server's words) as
// it may be written to a terminal: only printable ASCII stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace talmoren {

// Control bytes, DEL, bytes above 127 and the backslash itself as \xNN
// (upper-case hexadecimal), so that the text cannot send the terminal a
// sequence of its own and the escape reads back without doubt.
std::string shown_text(std::string_view text);

}  // namespace talmoren
