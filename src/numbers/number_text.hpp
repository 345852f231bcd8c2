// The number text of a Single, as the screen and the printed page show it.
#pragma once

#include "numbers/numeric.hpp"
#include "numbers/text.hpp"

namespace talmoren {

// The number text of a Single: sign position, then at most seven significant
// digits in fixed or exponent notation (2 to 13 characters).
Text number_text(Single value);

}  // namespace talmoren
