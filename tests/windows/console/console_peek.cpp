// A look into the console of another program, for the end-to-end tests:
//   console_peek PROGRAM.EXE FILE
// attaches to the console of the running process of that name and writes
// to FILE what its active screen buffer holds: the 25 lines of 80 cells as
// UTF-8 (trailing blanks trimmed), then "-- cursor LINE,COLUMN" (from 1) or
// "-- cursor hidden", "-- cursor size N" (its height in hundredths of the
// cell), and "-- attributes" with every attribute of the 80x25 cells, in
// hexadecimal. Exit status 2 when there is no such process, 3 when its
// console cannot be reached.
// The process list's header needs the system's types first.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

DWORD process_named(const char* name) {
  DWORD pid = 0;
  const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32First(snap, &entry); ok; ok = Process32Next(snap, &entry)) {
    if (_stricmp(entry.szExeFile, name) == 0) pid = entry.th32ProcessID;
  }
  CloseHandle(snap);
  return pid;
}

void append_utf8(wchar_t c, std::string& out) {
  const auto u = static_cast<unsigned>(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  const DWORD pid = process_named(argv[1]);
  if (pid == 0) return 2;
  FreeConsole();
  if (!AttachConsole(pid)) return 3;
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  std::vector<CHAR_INFO> cells(80 * 25);
  SMALL_RECT area{0, 0, 79, 24};
  CONSOLE_CURSOR_INFO cursor{};
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!ReadConsoleOutputW(screen, cells.data(), COORD{80, 25}, COORD{0, 0}, &area) ||
      !GetConsoleCursorInfo(screen, &cursor) || !GetConsoleScreenBufferInfo(screen, &info)) {
    return 3;
  }
  std::string text;
  std::set<unsigned> attributes;
  for (int line = 0; line < 25; ++line) {
    std::string row;
    for (int column = 0; column < 80; ++column) {
      const CHAR_INFO& cell = cells[static_cast<std::size_t>(line * 80 + column)];
      append_utf8(cell.Char.UnicodeChar, row);
      attributes.insert(cell.Attributes);
    }
    row.erase(row.find_last_not_of(' ') + 1);
    text += row + "\n";
  }
  char tail[200];
  if (cursor.bVisible) {
    std::snprintf(tail, sizeof tail, "-- cursor %d,%d\n", info.dwCursorPosition.Y + 1,
                  info.dwCursorPosition.X + 1);
  } else {
    std::snprintf(tail, sizeof tail, "-- cursor hidden\n");
  }
  text += tail;
  std::snprintf(tail, sizeof tail, "-- cursor size %lu\n-- attributes", cursor.dwSize);
  text += tail;
  for (unsigned a : attributes) {
    std::snprintf(tail, sizeof tail, " %02x", a);
    text += tail;
  }
  text += "\n";
  FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) return 1;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return 0;
}
