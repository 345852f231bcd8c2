// The spooler (winspool.drv) and the graphics interface (gdi32.dll), loaded
// at the first print or printer list: the spooler asks the print service
// for its printers as it loads, which a run that never prints should not
// wait for. Each is a table of the entries the printers use.
#pragma once

#include <windows.h>
#include <winspool.h>

namespace talmoren {

#define TALMOREN_SPOOLER_ENTRIES(X) \
  X(ClosePrinter)                   \
  X(EndDocPrinter)                  \
  X(EndPagePrinter)                 \
  X(EnumPrintersW)                  \
  X(GetDefaultPrinterW)             \
  X(GetPrinterW)                    \
  X(OpenPrinterW)                   \
  X(StartDocPrinterW)               \
  X(StartPagePrinter)               \
  X(WritePrinter)

#define TALMOREN_GDI_ENTRIES(X) \
  X(CreateDCW)                  \
  X(CreateFontW)                \
  X(DeleteDC)                   \
  X(DeleteObject)               \
  X(EndDoc)                     \
  X(EndPage)                    \
  X(ExtTextOutW)                \
  X(GetDeviceCaps)              \
  X(SelectObject)               \
  X(SetBkMode)                  \
  X(StartDocW)                  \
  X(StartPage)

// The name is the member's declarator here: it cannot be parenthesised.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define TALMOREN_ENTRY_POINTER(name) decltype(&::name) name = nullptr;

struct SpoolerEntries {
  TALMOREN_SPOOLER_ENTRIES(TALMOREN_ENTRY_POINTER)
};

struct GdiEntries {
  TALMOREN_GDI_ENTRIES(TALMOREN_ENTRY_POINTER)
};

#undef TALMOREN_ENTRY_POINTER

// The spooler's entries, loaded at the first call; nullptr, with the
// system's error code in `error`, when it cannot be had.
const SpoolerEntries* spooler_entries(DWORD& error);
// The graphics interface's entries, the same way.
const GdiEntries* gdi_entries(DWORD& error);

}  // namespace talmoren
