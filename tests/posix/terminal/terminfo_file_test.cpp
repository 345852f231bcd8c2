#include "posix/terminal/terminfo_file.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "posix/terminal/terminfo.hpp"
#include "printer/device_helpers.hpp"

namespace talmoren {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// The entries of the system's folders that the library reads when neither
// TERMINFO nor TERMINFO_DIRS is set.
std::set<std::string> system_entries() {
  std::set<std::string> names;
  for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    std::error_code ec;
    for (const auto& letter : std::filesystem::directory_iterator(folder, ec)) {
      if (!letter.is_directory()) continue;
      for (const auto& file : std::filesystem::directory_iterator(letter.path(), ec)) {
        names.insert(file.path().filename().string());
      }
    }
  }
  return names;
}

// The environment of the library's plain search: no TERMINFO, no
// TERMINFO_DIRS, HOME a folder of the test's own.
struct PlainSearch {
  TempDir home;
  ScopedEnv terminfo{"TERMINFO"};
  ScopedEnv terminfo_dirs{"TERMINFO_DIRS"};
  ScopedEnv home_env{"HOME"};
  PlainSearch() {
    terminfo.unset();
    terminfo_dirs.unset();
    home_env.set(home.path().string());
  }
};

// Every entry the system has reads alike from its file and through the
// library, and almost every one is read from its file: those left to the
// library are the hardcopy and generic terminals and those with a command
// character.
TEST(TerminfoFile, EveryEntryOfTheSystemReadsAsTheLibraryReadsIt) {
  const PlainSearch plain;
  const std::set<std::string> names = system_entries();
  ASSERT_GT(names.size(), 100u) << "the terminfo entries (ncurses-term) are not installed";
  std::size_t from_file = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    if (read_compiled_entry(name)) ++from_file;
    EXPECT_EQ(read_capabilities(name.c_str(), TerminfoSource::file_first),
              read_capabilities(name.c_str(), TerminfoSource::library));
  }
  EXPECT_GT(from_file, names.size() * 95 / 100) << from_file << " of " << names.size();
}

// The terminals of the start read from their files: the library is never
// loaded for them.
TEST(TerminfoFile, TheTerminalsTestedNeedNoLibrary) {
  if (::dlopen("libtinfo.so.6", RTLD_NOW | RTLD_NOLOAD) != nullptr) {
    GTEST_SKIP() << "the terminfo library was loaded before this test began";
  }
  const PlainSearch plain;
  for (const char* term : {"xterm", "xterm-256color", "tmux-256color", "screen", "linux",
                           "rxvt-unicode-256color", "st-256color", "vt100", "alacritty"}) {
    SCOPED_TRACE(term);
    EXPECT_TRUE(read_compiled_entry(term).has_value());
    EXPECT_TRUE(read_capabilities(term).from_entry);
  }
  EXPECT_EQ(::dlopen("libtinfo.so.6", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// The folders in the library's own order, as its `infocmp -D` lists them
// after the user's own.
TEST(TerminfoFile, TheFoldersAreTheLibrarysOwn) {
  const PlainSearch plain;
  std::FILE* listing = ::popen("infocmp -D 2>/dev/null", "r");
  ASSERT_NE(listing, nullptr);
  std::vector<std::string> listed{plain.home.path().string() + "/.terminfo"};
  char line[4096];
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    std::string folder(line);
    while (!folder.empty() && folder.back() == '\n') folder.pop_back();
    // The library searches its default folder once.
    if (std::find(listed.begin(), listed.end(), folder) == listed.end()) listed.push_back(folder);
  }
  if (::pclose(listing) != 0 || listed.size() == 1) GTEST_SKIP() << "infocmp lists no folders";
  EXPECT_EQ(plain_terminfo_folders(), listed);

  // Either variable leaves the search to the library.
  {
    ScopedEnv set{"TERMINFO"};
    set.set(plain.home.path().string());
    EXPECT_FALSE(plain_terminfo_folders().has_value());
    EXPECT_FALSE(read_compiled_entry("xterm").has_value());
  }
  ScopedEnv set{"TERMINFO_DIRS"};
  set.set("");
  EXPECT_FALSE(plain_terminfo_folders().has_value());
}

// Entries of the test's own, compiled by the system's compiler (tic) into
// the user's folder, which the library searches first: both formats of
// numbers, padding, cancelled and absent strings, extended strings, tables
// of odd length, a name that is not a file name.
TEST(TerminfoFile, EntriesOfOurOwnReadAsTheLibraryReadsThem) {
  const PlainSearch plain;
  const auto source = plain.home / "entries.src";
  {
    std::FILE* f = std::fopen(source.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "tm-base|the common part,\n"
        "\tam, cols#80, lines#24,\n"
        "\tsmkx=\\E[?1h\\E=, rmkx=\\E[?1l\\E>, smcup=\\E[?1049h, rmcup=\\E[?1049l,\n"
        "\tcivis=\\E[?25l, cnorm=\\E[?25h, il1=\\E[L, dl1=\\E[M, csr=\\E[%i%p1%d;%p2%dr,\n"
        "\tel=\\E[K, ed=\\E[J$<50>, hpa=\\E[%i%p1%dG, kcuu1=\\EOA, kf1=\\EOP, kent=\\EOM,\n"
        "\tSs=\\E[%p1%d q, Se=\\E[0 q,\n"
        "tm-cancel|the common part less some strings,\n"
        "\tsmcup@, Se@, kf1@, use=tm-base,\n"
        "tm-wide|numbers of 32 bits,\n"
        "\tcolors#0x1000000, pairs#0x10000, use=tm-base,\n"
        "tm-odd|a table of odd length,\n"
        "\tam, kf2=\\E[12~, XA=abc,\n"
        "tm-hardcopy|a printing terminal,\n"
        "\thc, cr=\\r,\n",
        f);
    std::fclose(f);
  }
  const std::string tic = "tic -x -o '" + (plain.home / ".terminfo").string() + "' '" +
                          source.string() + "' 2>/dev/null";
  if (std::system(tic.c_str()) != 0) GTEST_SKIP() << "tic (ncurses-bin) cannot compile entries";

  for (const char* term : {"tm-base", "tm-cancel", "tm-wide", "tm-odd", "tm-hardcopy"}) {
    SCOPED_TRACE(term);
    EXPECT_EQ(read_capabilities(term, TerminfoSource::file_first),
              read_capabilities(term, TerminfoSource::library));
  }
  const auto base = read_compiled_entry("tm-base");
  ASSERT_TRUE(base.has_value());
  EXPECT_STREQ(base->extended_string("Se"), "\x1b[0 q");
  EXPECT_EQ(base->extended_string("Xx"), nullptr);
  const TerminalCapabilities caps = read_capabilities("tm-base");
  EXPECT_EQ(caps.alternate_on, "\x1b[?1049h");
  EXPECT_EQ(caps.cursor_shape_reset, "\x1b[0 q");
  EXPECT_TRUE(caps.cursor_shapes);
  const TerminalCapabilities cancelled = read_capabilities("tm-cancel");
  EXPECT_EQ(cancelled.alternate_on, "");
  EXPECT_FALSE(cancelled.cursor_shapes);
  EXPECT_EQ(read_compiled_entry("tm-cancel")->extended_string("Se"), nullptr);
  EXPECT_TRUE(read_compiled_entry("tm-wide").has_value());
  // A hardcopy terminal is the library's to judge.
  ASSERT_TRUE(read_compiled_entry("tm-hardcopy").has_value());
  EXPECT_FALSE(read_capabilities("tm-hardcopy").from_entry);
  // A name with a folder in it is never looked for as a file, not even
  // where such a file is.
  const auto folder = plain.home / ".terminfo" / "t";
  std::filesystem::create_directory(folder / "t");
  std::filesystem::copy_file(folder / "tm-base", folder / "t" / "tm-base");
  EXPECT_FALSE(read_compiled_entry("t/tm-base").has_value());
  EXPECT_FALSE(read_compiled_entry("../.terminfo/t/tm-base").has_value());
}

// A file cut short anywhere, or with another magic number, is no entry; a
// string outside its table neither.
TEST(TerminfoFile, DamagedFilesAreNoEntries) {
  const PlainSearch plain;
  const std::string bytes = [] {
    std::FILE* f = std::fopen("/usr/share/terminfo/x/xterm", "rb");
    std::string all;
    if (f == nullptr) f = std::fopen("/lib/terminfo/x/xterm", "rb");
    if (f == nullptr) return all;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) all.append(block, n);
    std::fclose(f);
    return all;
  }();
  ASSERT_FALSE(bytes.empty()) << "no entry for xterm";
  ASSERT_TRUE(parse_compiled_entry(bytes).has_value());
  for (std::size_t size = 0; size < bytes.size(); size += 7) {
    const auto cut = parse_compiled_entry(bytes.substr(0, size));
    // Cut at the end of the standard part, the entry is whole without its
    // extended part; anywhere else it is no entry.
    if (cut) {
      EXPECT_TRUE(cut->extended.empty()) << "cut at " << size;
    }
  }
  std::string magic = bytes;
  magic[0] = '\x1b';
  EXPECT_FALSE(parse_compiled_entry(magic).has_value());
  // The first string's offset made larger than the table.
  std::string outside = bytes;
  const auto field = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  const std::size_t numbers_at = (12 + field(2) + field(4) + 1) / 2 * 2;
  const std::size_t number_size = field(0) == 01036 ? 4 : 2;
  const std::size_t first_string = numbers_at + field(6) * number_size;
  outside[first_string] = '\xff';
  outside[first_string + 1] = '\x7f';
  EXPECT_FALSE(parse_compiled_entry(outside).has_value());
}

}  // namespace
}  // namespace talmoren
