#include "windows/printer/system_libraries.hpp"

namespace talmoren {

namespace {

// An entry of a library as the function type it has: through the generic
// function type, which every function pointer converts from and to.
template <typename Entry>
bool look_up(HMODULE library, const char* name, Entry& entry) {
  const FARPROC address = ::GetProcAddress(library, name);
  entry = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(address));
  return address != nullptr;
}

// Loads `file` once and fills `entries` with `fill`; the error code of the
// load, 0 once loaded.
template <typename Entries, typename Fill>
DWORD load_once(const wchar_t* file, Entries& entries, Fill fill) {
  const HMODULE library = ::LoadLibraryW(file);
  if (library == nullptr) return ::GetLastError();
  if (!fill(library, entries)) return ERROR_PROC_NOT_FOUND;
  return 0;
}

}  // namespace

#define TALMOREN_ENTRY_LOOKUP(name) ok = look_up(library, #name, table.name) && ok;

const SpoolerEntries* spooler_entries(DWORD& error) {
  static SpoolerEntries entries;
  static const DWORD failure =
      load_once(L"winspool.drv", entries, [](HMODULE library, SpoolerEntries& table) {
        bool ok = true;
        TALMOREN_SPOOLER_ENTRIES(TALMOREN_ENTRY_LOOKUP)
        return ok;
      });
  error = failure;
  return failure == 0 ? &entries : nullptr;
}

const GdiEntries* gdi_entries(DWORD& error) {
  static GdiEntries entries;
  static const DWORD failure =
      load_once(L"gdi32.dll", entries, [](HMODULE library, GdiEntries& table) {
        bool ok = true;
        TALMOREN_GDI_ENTRIES(TALMOREN_ENTRY_LOOKUP)
        return ok;
      });
  error = failure;
  return failure == 0 ? &entries : nullptr;
}

#undef TALMOREN_ENTRY_LOOKUP

}  // namespace talmoren
