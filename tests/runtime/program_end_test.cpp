#include "runtime/program_end.hpp"

#include <gtest/gtest.h>

#include <string>

#include "calc/cycle_fixture.hpp"
#include "runtime/messages.hpp"

namespace talmoren {
namespace {

using testing::ProgramFixture;

struct Ended {
  int status = -1;
  std::string after_restore;
};

template <typename End>
Ended run_end(End end) {
  try {
    end();
  } catch (const ProgramExit& e) {
    return Ended{e.status, e.after_restore};
  }
  ADD_FAILURE() << "the end returned";
  return {};
}

TEST(MessageTable, CodesAndUnprintable) {
  struct Case {
    std::uint16_t code;
    const char* text;
  };
  const Case cases[] = {
      {error_code(5), "Illegal function call"},
      {error_code(6), "Overflow"},
      {error_code(11), "Division by zero"},
      {error_code(62), "Input past end of file"},
      {error_code(70), "Permission denied"},
      {error_code(99), "Unprintable error"},
      {msg::redo_from_start, "Redo from start"},
      {msg::hit_any_key, "Hit any key to return to system"},
      {msg::in, " in "},
      {msg::module, "module "},
      {msg::at_address, " at address "},
      {msg::break_text, "*Break*"},
      {msg::startup_out_of_memory, "Out of memory"},
      {0x8001, "Unprintable error"},
      {0x0000, "Unprintable error"},
  };
  for (const Case& c : cases) EXPECT_EQ(message_text(c.code), c.text) << std::hex << c.code;
}

// Redirected output shows the report's exact bytes.
TEST(ProgramEnd, ReportLinesOnRedirectedOutput) {
  struct Case {
    std::uint16_t argument;
    std::uint16_t site;
    std::string bytes;
  };
  const Case cases[] = {
      {11, 0x0262, "\r\nDivision by zero in module TALMOREN at address 1A2F:0262\r\n"},
      {99, 0x0001, "\r\nUnprintable error in module TALMOREN at address 1A2F:0001\r\n"},
      {0x10FF, 0xABCD, "\r\nUnprintable error in module TALMOREN at address 1A2F:ABCD\r\n"},
      // Start-up errors carry no location.
      {0x9802, 0x0262, "\r\nOut of memory\r\n"},
      {0x9800, 0x0262, "\r\nRequires DOS 2.10 or later\r\n"},
  };
  for (const Case& c : cases) {
    ProgramFixture f(false);
    f.runtime.set_call_site(c.site);
    const Ended e = run_end([&] { f.runtime.fatal_error(c.argument); });
    EXPECT_EQ(f.console.output_bytes(), c.bytes);
    EXPECT_EQ(e.status, exit_fault);
    EXPECT_EQ(f.console.pauses(), 0);
  }
}

TEST(ProgramEnd, StartupErrorOnTheConsoleHasNoKeyWait) {
  ProgramFixture f;
  const Ended e = run_end([&] { f.runtime.fatal_error(msg::startup_out_of_memory); });
  EXPECT_EQ(e.status, exit_fault);
  EXPECT_EQ(f.console.pauses(), 0);
  EXPECT_EQ(f.console.trimmed_line(2), "Out of memory");
}

// The report starts with a line end: at the start of a line it leaves that
// line empty.
TEST(ProgramEnd, ReportFromTheStartOfALineLeavesItEmpty) {
  ProgramFixture f;
  f.screen.write_text("MENU");
  f.screen.end_line();
  f.when_idle([](MemoryConsole& c) { c.push_char('z'); });
  const Ended e = run_end([&] { f.runtime.fatal_error(err::out_of_paper); });
  EXPECT_EQ(e.status, exit_fault);
  EXPECT_EQ(f.console.trimmed_line(1), "MENU");
  EXPECT_EQ(f.console.trimmed_line(2), "");
  EXPECT_EQ(f.console.trimmed_line(3), "Out of paper in module TALMOREN at address 1A2F:0000");
  EXPECT_EQ(f.console.trimmed_line(4), "");
  EXPECT_EQ(f.console.trimmed_line(5), "Hit any key to return to system");
  EXPECT_EQ(f.console.cursor_line(), 6);
  EXPECT_EQ(f.console.cursor_column(), 1);
  EXPECT_EQ(e.after_restore, "Out of paper in module TALMOREN at address 1A2F:0000");
}

TEST(ProgramEnd, EveryEndClosesThePrinter) {
  for (int which = 0; which < 3; ++which) {
    ProgramFixture f(false);
    f.output.select_printer();
    f.output.write_text("PARTIAL");
    ASSERT_TRUE(f.device.is_open);
    run_end([&] {
      if (which == 0) f.runtime.end_program();
      if (which == 1) f.runtime.fatal_error(err::device_fault);
      f.runtime.break_program();
    });
    EXPECT_FALSE(f.device.is_open) << which;
    EXPECT_EQ(f.device.closes, 1) << which;
    // The unfinished printer line gets no line end.
    EXPECT_EQ(f.device.bytes, "PARTIAL") << which;
    // After a fault the channel is the screen again.
    if (which == 1) {
      EXPECT_EQ(f.console.output_bytes().substr(0, 2), "\r\n");
    }
  }
}

TEST(ProgramEnd, OrderlyEndWritesNothing) {
  ProgramFixture f;
  const Ended e = run_end([&] { f.runtime.end_program(); });
  EXPECT_EQ(e.status, exit_ok);
  EXPECT_EQ(f.runtime.end_code(), 0);
  EXPECT_TRUE(e.after_restore.empty());
  EXPECT_EQ(f.console.pauses(), 0);
  for (int l = 1; l <= 25; ++l) EXPECT_EQ(f.console.trimmed_line(l), "");
}

}  // namespace
}  // namespace talmoren
