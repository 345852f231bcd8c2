/*
 * Gathers a page's bytes in page_ and hands them to the script in end_page(). open() and close()
 * both empty the buffer, so bytes not ended by end_page() are dropped.
 */
#include "browser/page/page_printer.hpp"

#include <emscripten.h>

// clang-format off
EM_JS(void, page_show_report, (const char* bytes, int length), {
  Module.page.report(HEAPU8.slice(bytes, bytes + length));
});
// clang-format on

namespace talmoren {

void PagePrinterDevice::open() {
  page_.clear();
}

void PagePrinterDevice::write_byte(std::uint8_t byte) {
  page_.push_back(static_cast<char>(byte));
}

void PagePrinterDevice::end_page() {
  page_show_report(page_.data(), static_cast<int>(page_.size()));
  page_.clear();
}

void PagePrinterDevice::close() {
  page_.clear();
}

}  // namespace talmoren
