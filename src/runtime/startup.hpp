// Start-up steps that come before the console is taken.
#pragma once

#include <string>

namespace talmoren {

// The text that the environment entry "NO87=" asks to be written at start:
// its value from the first character that is not a blank, followed by CR LF;
// empty when there is no such entry or its value is empty or all blanks.
// Only the first matching entry counts.
std::string no87_text(const char* const* environment);

}  // namespace talmoren
