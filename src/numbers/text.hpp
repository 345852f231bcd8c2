// Text values and the reading of typed answers.
#pragma once

#include <cstddef>
#include <string>

#include "numbers/numeric.hpp"

namespace talmoren {

// A text value: a byte string of 0 to 255 bytes.
using Text = std::string;
inline constexpr std::size_t max_text_length = 255;

// The number text of a Single: sign position, then at most seven significant
// digits in fixed or exponent notation (2 to 13 characters).
Text number_text(Single value);

struct ScannedNumber {
  Single value;
  std::size_t next;  // index of the next character that is not a blank, or text.size()
};
struct ScannedText {
  Text value;
  std::size_t next;
};

// Reads one number from the start of a typed answer. Throws Fault with
// err::overflow or err::type_mismatch.
ScannedNumber scan_number(const Text& text);
// Reads one text item from the start of a typed answer.
ScannedText scan_text(const Text& text);

Text upper_case(const Text& text);
bool text_equals(const Text& a, const Text& b);

}  // namespace talmoren
