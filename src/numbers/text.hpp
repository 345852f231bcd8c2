// Text values: byte strings of 0 to 255 bytes, and the small operations on
// them that the dialogue uses.
#pragma once

#include <cstddef>
#include <string>

namespace talmoren {

// A text value: a byte string of 0 to 255 bytes.
using Text = std::string;
inline constexpr std::size_t max_text_length = 255;

// The text with each of a-z made A-Z; every other byte as it is.
Text upper_case(const Text& text);
bool text_equals(const Text& a, const Text& b);

}  // namespace talmoren
