// talmoren in the page: the calculator on the page's console and printer.
// The page's script starts it and is told when it has ended.
#include <emscripten.h>

#include <cstdint>
#include <exception>
#include <new>

#include "browser/page/page_console.hpp"
#include "browser/page/page_printer.hpp"
#include "calc/cycle.hpp"
#include "numbers/elementary.hpp"
#include "numbers/linked/linked_mpfr.hpp"
#include "runtime/exit_status.hpp"
#include "runtime/startup.hpp"
#include "screen/cp437.hpp"

// clang-format off
EM_JS(void, page_ended, (int status), { Module.page.ended(status); });
// clang-format on

extern "C" {

// The glyph of a byte and the byte of a typed character (-1 for none), for
// the page's script: one table of code page 437 for every console.
EMSCRIPTEN_KEEPALIVE int page_glyph(int byte) {
  return static_cast<int>(talmoren::cp437_glyph(static_cast<std::uint8_t>(byte)));
}

EMSCRIPTEN_KEEPALIVE int page_byte_of(int code_point) {
  const auto byte = talmoren::cp437_from_unicode(static_cast<char32_t>(code_point));
  return byte ? *byte : -1;
}

}  // extern "C"

int main() {
  using namespace talmoren;
  elementary::set_mpfr_lookup(linked_mpfr_entry);
  int status = exit_fault;
  if (keep_memory_for_reports()) {
    try {
      PageConsole console;
      PagePrinterDevice device;
      {
        Machine machine(console, device);
        status = run_program(machine.system()).status;
      }
      console.paint();
    } catch (const std::bad_alloc&) {
      status = exit_fault;
    } catch (const std::exception&) {
      status = exit_internal;
    }
  }
  page_ended(status);
  return status;
}
