// Which kind of printer the environment entry LPT1 names on Windows: unset
// or empty, the user's default printer; a path (or an existing file), that
// file; any other word, the printer of that name.
#pragma once

#include <string_view>

namespace talmoren {

enum class WindowsPrinterKind { default_printer, named_printer, file };

// `names_existing_file`: LPT1's text names an existing file. A name with a
// folder separator, a drive ("C:"), a share ("\\server\share") or the ending
// of a printer file (.prn, .txt, .pdf) is a path whether it exists or not,
// so a mistyped path is a missing file, never a printer.
WindowsPrinterKind windows_printer_kind(std::string_view lpt1, bool names_existing_file);

}  // namespace talmoren
