// The small operations on text values.
#include "numbers/text.hpp"

namespace talmoren {

Text upper_case(const Text& text) {
  Text out = text;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool text_equals(const Text& a, const Text& b) {
  return a == b;
}

}  // namespace talmoren
