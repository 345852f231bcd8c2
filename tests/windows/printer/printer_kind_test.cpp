#include "windows/printer/printer_kind.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace talmoren {
namespace {

struct KindCase {
  std::string_view lpt1;
  bool existing_file;
  WindowsPrinterKind kind;
};

TEST(WindowsPrinterKind, LptEntryChoosesTheKind) {
  using K = WindowsPrinterKind;
  const KindCase cases[] = {
      {"", false, K::default_printer},
      {"", true, K::default_printer},
      {"Office_Laser", false, K::named_printer},
      {"Generic Text Only", false, K::named_printer},
      {"report", true, K::file},  // an existing file of a bare name
      {"report.prn", false, K::file},
      {"REPORT.PDF", false, K::file},
      {"notes.TxT", false, K::file},
      {"pages\\r.out", false, K::file},
      {"/tmp/r.out", false, K::file},
      {"C:r", false, K::file},
      {"\\\\server\\share", false, K::file},
      {"prn", false, K::named_printer},  // shorter than an ending
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(windows_printer_kind(c.lpt1, c.existing_file), c.kind) << "LPT1=" << c.lpt1;
  }
}

}  // namespace
}  // namespace talmoren
