/*
 * Checks how the text of LPT1 is sorted into default printer, named printer, file, PDF or device,
 * and which path a device name turns into. Both tests walk a table of literals and share no state.
 * Whether a file of that name exists is passed in as a flag, so the cases set up no files.
 */
#include "windows/printer/printer_kind.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace talmoren {
namespace {

struct KindCase {
  std::string_view lpt1;
  // Decides only for a bare name that would otherwise be a printer's: "report" becomes a file,
  // while "", "LPT2" and "r.pdf" keep their kind.
  bool existing_file;
  WindowsPrinterKind kind;
};

// A port name must match whole, in either case, with one digit from 1 to 9 and at most one colon:
// "lpt1:" is a device, "LPT10" and "LPT1::" are printer names.
TEST(WindowsPrinterKind, LptEntryChoosesTheKind) {
  using K = WindowsPrinterKind;
  const KindCase cases[] = {
      {"", false, K::default_printer},
      {"", true, K::default_printer},
      {"Office_Laser", false, K::named_printer},
      {"Generic Text Only", false, K::named_printer},
      {"report", true, K::file},  // an existing file of a bare name
      {"report.prn", false, K::file},
      {"REPORT.PDF", false, K::pdf},
      {"notes.TxT", false, K::file},
      {"pages\\r.out", false, K::file},
      {"/tmp/r.out", false, K::file},
      {"C:r", false, K::file},
      {"prn", false, K::device},  // shorter than an ending
      {"LPT1", false, K::device},
      {"lpt1:", false, K::device},
      {"LPT2", true, K::device},  // the device, whatever the folder holds
      {"Com1", false, K::device},
      {"COM9:", false, K::device},
      {"PRN:", false, K::device},
      {"aux", false, K::device},
      {"LPT0", false, K::named_printer},
      {"LPT10", false, K::named_printer},
      {"COM", false, K::named_printer},
      {"LPT1::", false, K::named_printer},
      {"LPT1.prn", false, K::file},
      {"\\\\server\\share", false, K::device},
      {"\\\\server\\share\\", false, K::device},
      {"//server/share", false, K::device},
      {"\\\\.\\LPT3", false, K::device},
      {"\\\\server\\share\\r.prn", false, K::file},  // a file on a share
      {"\\\\server", false, K::file},
      {"\\\\server\\\\share", false, K::file},  // an empty part
      {"\\\\?\\C:\\r.prn", false, K::file},
      {"\\\\server\\share\\r.pdf", false, K::pdf},
      {"r.pdf", true, K::pdf},  // a PDF made anew, even over an existing file
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(windows_printer_kind(c.lpt1, c.existing_file), c.kind) << "LPT1=" << c.lpt1;
  }
}

// A bare name loses its colon and is put in capitals behind the prefix, so "lpt1:" gives
// "\\.\LPT1"; a path that already starts with two backslashes stays as it is.
TEST(WindowsPrinterKind, DeviceNamesOpenUnderTheDeviceFolder) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"lpt1:", "\\\\.\\LPT1"},       {"Com3", "\\\\.\\COM3"},
      {"prn", "\\\\.\\PRN"},          {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\.\\LPT2", "\\\\.\\LPT2"},
  };
  for (const auto& [lpt1, path] : cases) EXPECT_EQ(windows_device_path(lpt1), path) << lpt1;
}

}  // namespace
}  // namespace talmoren
