/*
 * Looks a code up in a fixed table of string literals, so a text needs no allocation and its view
 * stays valid for the whole run.
 */
#include "runtime/messages.hpp"

#include <array>
#include <utility>

namespace talmoren {

namespace {
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 23> table{{
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x100E, "Out of string space"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1039, "Device I/O error"},
    {0x103E, "Input past end of file"},
    {0x1044, "Device unavailable"},
    {0x1046, "Permission denied"},
    {0x10FF, "Unprintable error"},
    {0x8000, "Redo from start"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "*Break*"},
    {0x9800, "Requires DOS 2.10 or later"},
    {0x9802, "Out of memory"},
    {0x0000, ""},
}};
}  // namespace

std::string_view message_text(std::uint16_t code) {
  for (const auto& [c, text] : table) {
    // An empty text counts as no match, so code 0 ends at "Unprintable error" like an unknown
    // code, while 0x1005 gives "Illegal function call".
    if (c == code && !text.empty()) return text;
  }
  return "Unprintable error";
}

}  // namespace talmoren
