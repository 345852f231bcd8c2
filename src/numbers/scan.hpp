// The reading of typed answers: one number or one text item from the start of
// the typed text.
#pragma once

#include <cstddef>

#include "numbers/numeric.hpp"
#include "numbers/text.hpp"

namespace talmoren {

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

}  // namespace talmoren
