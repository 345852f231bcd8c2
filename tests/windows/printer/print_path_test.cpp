#include "windows/printer/print_path.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace talmoren {
namespace {

struct PathCase {
  std::string_view driver;
  bool raw_only;
  SpoolerPath path;
};

TEST(SpoolerPath, TextDriversAndRawOnlyPrintersTakeTheBytes) {
  using P = SpoolerPath;
  const PathCase cases[] = {
      {"Generic / Text Only", false, P::raw},
      {"generic / text only", false, P::raw},
      {"Generic Text-Only Printer", false, P::raw},
      {"Text Only", false, P::raw},
      {"  Generic/Text_Only  ", false, P::raw},
      // Page printers: their drivers would read the bytes as their language.
      {"HP LaserJet 4 Plus", false, P::drawn},
      {"Microsoft Print to PDF", false, P::drawn},
      {"Microsoft PS Class Driver", false, P::drawn},
      {"Office_Laser", false, P::drawn},  // wine names each queue's driver after it
      {"Text_Printer", false, P::drawn},
      {"Only Text", false, P::drawn},     // the words in the other order
      {"Textonly", false, P::drawn},      // one word, not the two
      {"Generic Text", false, P::drawn},  // "text" alone
      {"Context Only", false, P::drawn},  // "text" inside a word
      {"Generic / Text Onlyx", false, P::drawn},
      {"", false, P::drawn},
      // A printer the spooler takes only raw data for, whatever its driver.
      {"HP LaserJet 4 Plus", true, P::raw},
      {"", true, P::raw},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(spooler_path(c.driver, c.raw_only), c.path)
        << "driver \"" << c.driver << "\", raw only " << c.raw_only;
  }
}

}  // namespace
}  // namespace talmoren
