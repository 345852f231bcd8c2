// Start-up steps that come before the console is taken.
#pragma once

#include <string>

namespace talmoren {

// The text that the environment entry "NO87=" asks to be written at start:
// its value from the first character that is not a blank, followed by CR LF;
// empty when there is no such entry or its value is empty or all blanks.
// Only the first matching entry counts.
std::string no87_text(const char* const* environment);

// Keeps a block of memory back for the end of the run. When an allocation
// fails, the block is given back and std::bad_alloc is thrown, so that the
// exception and the "Out of memory" report that follow find the little
// memory they need even when nothing else is left. False when not even the
// block can be had.
bool keep_memory_for_reports();

}  // namespace talmoren
