// Which kind of printer the environment entry LPT1 names on Windows: unset
// or empty, the user's default printer; a device of the system (a printer
// or serial port, a shared printer), that device; a path ending in .pdf, a
// PDF file; another path (or an existing file), that file; any other word,
// the printer of that name.
#pragma once

#include <string>
#include <string_view>

namespace talmoren {

enum class WindowsPrinterKind { default_printer, named_printer, device, pdf, file };

// `names_existing_file`: LPT1's text names an existing file. The system's
// device names LPT1..LPT9, COM1..COM9, PRN and AUX (in any case, with or
// without a colon), a name under "\\.\" and a share "\\server\share" are
// devices. A name with a folder separator, a drive ("C:") or the ending of
// a printer file (.prn, .txt, .pdf) is a path whether it exists or not, so
// a mistyped path is a missing file, never a printer.
WindowsPrinterKind windows_printer_kind(std::string_view lpt1, bool names_existing_file);

// The name CreateFileW opens for a device that LPT1 names: "\\.\LPT1" for
// "lpt1:", a share or a "\\.\" name as it is.
std::string windows_device_path(std::string_view lpt1);

}  // namespace talmoren
