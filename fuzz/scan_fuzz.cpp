// Feeds any typed answer (bytes 0 to 255, up to 255 of them) to the number and
// text readers: each gives a value or a fault of its own kind, never a crash,
// and its next character lies within the answer.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "numbers/scan.hpp"
#include "numbers/text.hpp"

using talmoren::Fault;
using talmoren::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > talmoren::max_text_length) size = talmoren::max_text_length;
  const Text answer(reinterpret_cast<const char*>(data), size);

  try {
    const talmoren::ScannedNumber n = talmoren::scan_number(answer);
    if (n.next > answer.size()) std::abort();
    if (!std::isfinite(n.value)) std::abort();
    // The next character is the end of the text or a character that is not a blank.
    if (n.next < answer.size()) {
      const char c = answer[n.next];
      if (c == ' ' || c == '\t' || c == '\n') std::abort();
    }
  } catch (const Fault& f) {
    if (f.error_number != talmoren::err::overflow && f.error_number != talmoren::err::type_mismatch)
      std::abort();
  }

  const talmoren::ScannedText t = talmoren::scan_text(answer);
  if (t.next > answer.size()) std::abort();
  if (t.value.size() > answer.size()) std::abort();

  const Text upper = talmoren::upper_case(answer);
  if (upper.size() != answer.size()) std::abort();
  if (!talmoren::text_equals(upper, talmoren::upper_case(upper))) std::abort();
  return 0;
}
